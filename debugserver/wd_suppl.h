#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "debugserver/wd_socket_server.h"
#include "lib/string.h"

class TWdSocketServerFactory;

// A supplementary service of one connection. Its id is its address; the
// connection owns it.
class TWdSupplService {
public:
    explicit TWdSupplService(TWdSocketServer* server);
    virtual ~TWdSupplService() = default;
    TWdSupplService(const TWdSupplService&) = delete;
    TWdSupplService& operator=(const TWdSupplService&) = delete;

    // Reads the sub-request byte and serves it.
    virtual void HandleRequest() = 0;
    // The connection has ended: release what the service holds.
    virtual void ConnectionEnded() {}

    uint32_t GetId() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

    TWdSupplService* m_next = nullptr;

protected:
    uint8_t GetByte() { return m_server->GetByte(); }
    uint16_t GetWord() { return m_server->GetWord(); }
    uint32_t GetDword() { return m_server->GetDword(); }
    void GetString(char* buffer, uint32_t max) { m_server->GetString(buffer, max); }
    void PutByte(uint8_t value) { m_server->PutByte(value); }
    void PutWord(uint16_t value) { m_server->PutWord(value); }
    void PutDword(uint32_t value) { m_server->PutDword(value); }
    void PutString(const char* text) { m_server->PutString(text); }
    void PutData(const void* data, uint32_t count) { m_server->PutData(data, count); }
    void Log(const char* text) { m_server->Log(text); }
    void LogRequestName(const char* text) { m_server->LogRequestName(text); }
    TDebug* GetDebug() { return m_server->GetDebug(); }
    TString SearchProgram(const TString& name, const char* extension) { return m_server->SearchProgram(name, extension); }
    void SetCurrentThread(uint32_t id) { m_server->SetCurrentThreadId(id); }
    // Logs "<prefix>: %02hX" with the sub-request; the reply stays empty.
    void BadRequest(const char* prefix, uint8_t request);

    TWdSocketServer* m_server;
};

// The factory of a named service, registered with the server factory.
class TWdSupplFactory {
public:
    TWdSupplFactory(TWdSocketServerFactory* factory, const char* name);
    virtual ~TWdSupplFactory();
    TWdSupplFactory(const TWdSupplFactory&) = delete;
    TWdSupplFactory& operator=(const TWdSupplFactory&) = delete;

    // A new service for the connection; its id, 0 when it could not be made.
    virtual uint32_t CreateService(TWdSocketServer* server) = 0;
    const char* GetName() const { return m_name; }

    TWdSupplFactory* m_next = nullptr;

private:
    char* m_name;
};

template <class Service>
class TWdSupplFactoryOf : public TWdSupplFactory {
public:
    using TWdSupplFactory::TWdSupplFactory;
    uint32_t CreateService(TWdSocketServer* server) override
    {
        auto* service = new (std::nothrow) Service(server);
        return service ? service->GetId() : 0;
    }
};

// "Files": this machine's files and the program search.
class TWdFileService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    ~TWdFileService() override { ConnectionEnded(); }
    void HandleRequest() override;
    void ConnectionEnded() override;

private:
    void GetConfig();
    void Open();
    void Seek();
    void Read();
    void Close();
    void FullPath();
    // Only handles this service opened count.
    bool Owns(uint32_t handle) const;

    std::vector<uint32_t> m_handles;
};

// "FileInfo" and "Environment": present, serving nothing.
class TWdFileInfoService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    void HandleRequest() override { GetByte(); }
};
class TWdEnvService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    void HandleRequest() override { GetByte(); }
};

// "RunThread": the debuggee's thread list and thread control.
class TWdRunThreadService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    void HandleRequest() override;

private:
    void TrInfo();
    void TrNext();
    void TrRuntime();
    void TrPoll();
    void TrSet();
    void TrName();
    void TrStop(bool force);
};

// "Capabilities": four yes-answers.
class TWdCapService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    void HandleRequest() override;
};

// "Asynch": resumes that wait at most 250 ms for a stop.
class TWdAsyncService : public TWdSupplService {
public:
    using TWdSupplService::TWdSupplService;
    void HandleRequest() override;

private:
    void AsyncRun(bool trace);
    void AsyncPoll();
    // Conditions of an asynchronous stop: the engine's flags and the
    // configuration change; the connection takes the engine's current thread.
    uint16_t StopConditions(TDebug* debug);
};

using TWdFileFactory = TWdSupplFactoryOf<TWdFileService>;
using TWdFileInfoFactory = TWdSupplFactoryOf<TWdFileInfoService>;
using TWdEnvFactory = TWdSupplFactoryOf<TWdEnvService>;
using TWdRunThreadFactory = TWdSupplFactoryOf<TWdRunThreadService>;
using TWdCapFactory = TWdSupplFactoryOf<TWdCapService>;
using TWdAsyncFactory = TWdSupplFactoryOf<TWdAsyncService>;
