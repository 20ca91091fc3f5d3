#pragma once
#include <cstdint>

#include "lib/net/socket_server.h"
#include "lib/string.h"

class TDebug;
class TDebugThread;
class TWdSocketServer;
class TWdSocketServerFactory;
class TWdSupplService;

using TWdServerLogCallback = void (*)(TWdSocketServer* server, const char* text);

// One debugger connection: reads length-prefixed trap-protocol requests,
// dispatches them by code (in the old or the new numbering, fixed by the
// first MachineData) and sends the handlers' replies. Owns the connection's
// debug engine and supplementary services.
class TWdSocketServer : public TSocketServer {
public:
    static constexpr uint32_t kMessageSize = 1024;
    static constexpr uint32_t kProgramNameSize = 255;

    TWdSocketServer(TWdSocketServerFactory* factory, const char* threadName, uint32_t stackSize, TTcpSocket* socket);
    ~TWdSocketServer() override;

    void Serve() override;
    void SetLogCallback(TWdServerLogCallback log) { m_log = log; }
    void Log(const char* text);
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogRequestName(const char*) {}

    // Runs one request message (without its length) and gives the reply; the
    // connection loop and the tests use it. False when the request asks for
    // no reply.
    bool HandleMessage(const uint8_t* message, uint32_t length, const uint8_t*& reply, uint32_t& replyLength);

    // Request readers: past the end of the request they yield 0 and copy nothing.
    uint8_t GetByte();
    uint16_t GetWord();
    uint32_t GetDword();
    // Copies min(remaining, max - 1) bytes and a NUL (NULs inside are kept).
    void GetString(char* buffer, uint32_t max);
    uint32_t GetData(void* buffer, uint32_t length);
    const uint8_t* GetRest(uint32_t& length);
    uint32_t GetRemaining() const { return m_requestLength - m_readPosition; }

    // Reply writers: bytes beyond the reply buffer are dropped.
    void PutByte(uint8_t value);
    void PutWord(uint16_t value);
    void PutDword(uint32_t value);
    void PutString(const char* text);
    void PutData(const void* data, uint32_t count);
    uint32_t GetReplyRoom() const { return kMessageSize - m_replyLength; }

    TDebug* GetDebug() const { return m_debug; }
    TWdSocketServerFactory* GetFactory() const { return m_factory; }
    void AddSupplService(TWdSupplService* service);
    // The connection's current thread, by id (0: none).
    uint32_t GetCurrentThreadId() const { return m_currentThread; }
    void SetCurrentThreadId(uint32_t id) { m_currentThread = id; }

    // Program search (wd_program_search.cpp).
    TString SearchProgram(const TString& name, const char* extension);
    static TString TestProgramPath(const TString& name, const char* extension);
    static TString TestProgramInDirectory(const TString& directory, const TString& name, const char* extension);
    static TString SearchProgramInList(char* list, const TString& name, const char* extension);

    // Handlers (wd_requests_*.cpp).
    void ReqConnect();
    void ReqDisconnect();
    void ReqGetSupplService();
    void ReqPerformSupplService();
    void ReqGetSysConfig();
    void ReqMapAddr();
    void ReqReadMem();
    void ReqWriteMem();
    void ReqGo();
    void ReqStep();
    void ReqLoadProg();
    void ReqKill();
    void ReqSetWatch();
    void ReqClearWatch();
    void ReqSetBreak();
    void ReqClearBreak();
    void ReqNextAlias();
    void ReqLibName();
    void ReqErrorText();
    void ReqMsgText();
    void ReqSplitCmd();
    void ReqReadReg();
    void ReqWriteReg();
    void ReqMachineData();
    // Suspend, Resume, AddrInfo, ChecksumMem, the I/O and CPU/FPU requests,
    // the screens, UserKey and the redirections: an empty reply.
    void ReqNotServed() {}

    // The stop report of Go, Step and the asynchronous resumes: ESP, SS,
    // EIP and CS of `thread` (zeros for 0), then the conditions.
    void PutStopReport(uint32_t thread, uint16_t conditions);
    // Stopped (0x20) with the engine's flags: ended, thread changed (the
    // connection takes the engine's current thread), module changed.
    uint16_t EngineConditions();
    // Break, hardware (`hardwareBit`) and exception bits of a thread.
    uint16_t ThreadConditions(uint32_t thread, uint16_t hardwareBit);

private:
    void HandleRequest();
    void DispatchOldRequest();
    void DispatchNewRequest();
    void Dispatch(bool oldNumbering);
    // Reads exactly `length` bytes within `timeoutMs`; the count that came.
    uint32_t ReadExactly(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    // Reads and drops `length` bytes within `timeoutMs`.
    void Drain(uint32_t length, uint32_t timeoutMs);
    // Stops the engine, waits for its thread to end and deletes it.
    void EndDebug();
    // Go or Step and the stop report.
    void ReplyRun(bool trace);

    TWdServerLogCallback m_log = nullptr;
    uint32_t m_requestLength = 0;
    uint8_t m_request[kMessageSize] = {};
    uint32_t m_readPosition = 0;
    uint32_t m_replyLength = 0;
    uint8_t m_reply[2 + kMessageSize] = {}; // the length prefix, then the reply
    int32_t m_noReply = 0;
    int32_t m_oldNumbering = 0;
    int32_t m_newNumbering = 0;
    int32_t m_running = 0;
    TWdSocketServerFactory* m_factory;
    TWdSupplService* m_services = nullptr;
    TDebug* m_debug = nullptr;
    uint32_t m_currentThread = 0;
};
