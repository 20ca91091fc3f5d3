/*
 * Runs one debugger connection from its first request to the clean-up. Serve reads a two-byte
 * length and a body into m_request, and HandleMessage resets the cursors and picks a handler by
 * the code in the first byte. The handler takes its arguments with the Get methods and builds its
 * answer with the Put methods, both of which move shared positions, so the order of calls is the
 * message layout. Serve then sends the reply with its length in front. The numbering of the codes
 * is open until a MachineData request settles it for the rest of the connection.
 */
#include "debugserver/spin_pause.h"
#include "debugserver/wd_socket_server.h"

#include <chrono>
#include <cstdarg>
#include <cstring>

#include "debugserver/debug.h"
#include "debugserver/wd_socket_server_factory.h"
#include "debugserver/wd_suppl.h"
#include "kernel/time.h"
#include "kernel/watchdog.h"

namespace {

constexpr uint32_t kIdleMs = 10000;  // without a request: push and wait again
constexpr uint32_t kBodyMs = 1000;   // the rest of a message must follow within this

using Handler = void (TWdSocketServer::*)();

// Codes are looked up with the top bit masked off, so they lie between 0 and 127 and -1 never
// matches.
struct RequestEntry {
    int newCode; // -1: not in the new numbering
    int oldCode;
    Handler handler;
};

// Both numberings; the new one is the old one without AddrInfo and the four
// Cpu/Fpu requests.
constexpr RequestEntry kRequests[] = {
    {0, 0, &TWdSocketServer::ReqConnect},
    {1, 1, &TWdSocketServer::ReqDisconnect},
    {2, 2, &TWdSocketServer::ReqNotServed},   // Suspend
    {3, 3, &TWdSocketServer::ReqNotServed},   // Resume
    {4, 4, &TWdSocketServer::ReqGetSupplService},
    {5, 5, &TWdSocketServer::ReqPerformSupplService},
    {6, 6, &TWdSocketServer::ReqGetSysConfig},
    {7, 7, &TWdSocketServer::ReqMapAddr},
    {-1, 8, &TWdSocketServer::ReqNotServed},  // AddrInfo
    {8, 9, &TWdSocketServer::ReqNotServed},   // ChecksumMem
    {9, 10, &TWdSocketServer::ReqReadMem},
    {10, 11, &TWdSocketServer::ReqWriteMem},
    {11, 12, &TWdSocketServer::ReqNotServed}, // ReadIo
    {12, 13, &TWdSocketServer::ReqNotServed}, // WriteIo
    {-1, 14, &TWdSocketServer::ReqNotServed}, // ReadCpu
    {-1, 15, &TWdSocketServer::ReqNotServed}, // ReadFpu
    {-1, 16, &TWdSocketServer::ReqNotServed}, // WriteCpu
    {-1, 17, &TWdSocketServer::ReqNotServed}, // WriteFpu
    {13, 18, &TWdSocketServer::ReqGo},
    {14, 19, &TWdSocketServer::ReqStep},
    {15, 20, &TWdSocketServer::ReqLoadProg},
    {16, 21, &TWdSocketServer::ReqKill},
    {17, 22, &TWdSocketServer::ReqSetWatch},
    {18, 23, &TWdSocketServer::ReqClearWatch},
    {19, 24, &TWdSocketServer::ReqSetBreak},
    {20, 25, &TWdSocketServer::ReqClearBreak},
    {21, 26, &TWdSocketServer::ReqNextAlias},
    {22, 27, &TWdSocketServer::ReqNotServed}, // UserScreen
    {23, 28, &TWdSocketServer::ReqNotServed}, // DebugScreen
    {24, 29, &TWdSocketServer::ReqNotServed}, // UserKey
    {25, 30, &TWdSocketServer::ReqLibName},
    {26, 31, &TWdSocketServer::ReqErrorText},
    {27, 32, &TWdSocketServer::ReqMsgText},
    {28, 33, &TWdSocketServer::ReqNotServed}, // RedirIn
    {29, 34, &TWdSocketServer::ReqNotServed}, // RedirOut
    {30, 35, &TWdSocketServer::ReqSplitCmd},
    {31, 36, &TWdSocketServer::ReqReadReg},
    {32, 37, &TWdSocketServer::ReqWriteReg},
    {33, 38, &TWdSocketServer::ReqMachineData},
};

// The same code can mean different requests: 13 is Go in the new numbering and WriteIo in the old.
// A null result means an unknown code, while a known request that is not served has ReqNotServed.
Handler FindHandler(int code, bool oldNumbering)
{
    for (const RequestEntry& entry : kRequests)
        if ((oldNumbering ? entry.oldCode : entry.newCode) == code)
            return entry.handler;
    return nullptr;
}

} // namespace

TWdSocketServer::TWdSocketServer(TWdSocketServerFactory* factory, const char* threadName, uint32_t stackSize,
                                 TTcpSocket* socket)
    : TSocketServer(threadName, stackSize, socket), m_factory(factory)
{
    m_userData = reinterpret_cast<uintptr_t>(factory);
}

TWdSocketServer::~TWdSocketServer()
{
    Stop();
    EndDebug();
    // The server owns the services in this list. The link is read before its service is deleted.
    while (TWdSupplService* service = m_services) {
        m_services = service->m_next;
        delete service;
    }
}

void TWdSocketServer::Log(const char* text)
{
    if (m_log)
        m_log(this, text);
}

void TWdSocketServer::LogFormat(const char* format, ...)
{
    // Without a callback the text is not formatted at all.
    if (!m_log)
        return;
    TString text;
    va_list args;
    va_start(args, format);
    text.VPrintf(format, args);
    va_end(args);
    Log(text.GetData());
}

// Takes over the service, which the destructor deletes. New ones go to the front, so walks over
// the list meet the newest first.
void TWdSocketServer::AddSupplService(TWdSupplService* service)
{
    service->m_next = m_services;
    m_services = service;
}

uint32_t TWdSocketServer::ReadExactly(uint8_t* buffer, uint32_t length, uint32_t timeoutMs)
{
    TTcpSocket* socket = GetSocket();
    // One deadline covers the whole read: with 1000 ms and a first piece after 700 ms, the rest
    // has 300 ms left. On a timeout, an error or a closed connection the count so far is returned,
    // so callers compare it with the length they asked for.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t got = 0;
    while (got < length) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (socket->GetReadCount() == 0 && !socket->WaitForData(static_cast<uint32_t>(left.count()))))
            break;
        int n = socket->Read(buffer + got, static_cast<int>(length - got));
        if (n <= 0)
            break;
        got += static_cast<uint32_t>(n);
    }
    return got;
}

// Reads in pieces of up to 256 bytes, each with the full timeout: 1500 bytes are five pieces of
// 256 and one of 220. A short piece ends it early.
void TWdSocketServer::Drain(uint32_t length, uint32_t timeoutMs)
{
    uint8_t scrap[256];
    while (length > 0) {
        uint32_t part = length < sizeof scrap ? length : static_cast<uint32_t>(sizeof scrap);
        uint32_t got = ReadExactly(scrap, part, timeoutMs);
        if (got != part)
            return;
        length -= got;
    }
}

// Loops until the socket closes or ReqKill clears m_running. A message that fails to arrive whole
// is logged and skipped without a reply.
void TWdSocketServer::Serve()
{
    TTcpSocket* socket = GetSocket();
    m_running = 1;
    StartWatchdog(kIdleMs);
    while (socket->IsOpen() && m_running) {
        // A debugger that steps sends its next request soon after a reply:
        // look for it a moment before the thread sleeps.
        auto spinEnd = std::chrono::steady_clock::now() + TDebug::kSpin;
        while (socket->GetReadCount() == 0 && std::chrono::steady_clock::now() < spinEnd)
            SpinPause();
        if (socket->GetReadCount() == 0 && !socket->WaitForData(kIdleMs)) {
            Log("Push socket");
            socket->Push();
            continue;
        }
        KickWatchdog();
        uint8_t prefix[2];
        if (ReadExactly(prefix, 2, kBodyMs) != 2) {
            Log("Read failed");
            continue;
        }
        // The low byte comes first: 0x10, 0x01 is 0x0110, or 272. Two bytes can announce up to
        // 65535, hence the check against the buffer size.
        uint32_t length = prefix[0] | static_cast<uint32_t>(prefix[1]) << 8;
        if (length > kMessageSize) {
            // Never read into the buffer: drop the message and go on after it.
            LogFormat("Request too long: %d", static_cast<int>(length));
            Drain(length, kBodyMs);
            continue;
        }
        uint8_t* body = m_request;
        uint32_t got = ReadExactly(body, length, kBodyMs);
        // A length of 0 is not a timeout; it goes on to HandleMessage and gets an empty reply.
        if (got == 0 && length > 0) {
            Log("Data timeout");
            continue;
        }
        if (got != length) {
            LogFormat("Expected %d, Received %d", static_cast<int>(length), static_cast<int>(got));
            continue;
        }
        const uint8_t* reply = nullptr;
        uint32_t replyLength = 0;
        if (HandleMessage(body, length, reply, replyLength)) {
            // Prefix and reply leave in one write.
            m_reply[0] = static_cast<uint8_t>(replyLength);
            // The handlers wrote from m_reply + 2 on, so the two bytes in front are free for the
            // length; a reply of 304 bytes starts with 0x30, 0x01.
            m_reply[1] = static_cast<uint8_t>(replyLength >> 8);
            socket->Write(m_reply, static_cast<int>(2 + replyLength));
            socket->Push();
        }
    }
    if (!m_running)
        Log("Not running");
    if (!socket->IsOpen())
        Log("Socket closed");
    // Reached on both ways out of the loop. The engine is ended before the services are told, and
    // the services themselves live on until the destructor.
    EndDebug();
    for (TWdSupplService* service = m_services; service; service = service->m_next)
        service->ConnectionEnded();
    Log("Stop debugger");
    StopWatchdog();
}

bool TWdSocketServer::HandleMessage(const uint8_t* message, uint32_t length, const uint8_t*& reply,
                                    uint32_t& replyLength)
{
    m_requestLength = length < kMessageSize ? length : kMessageSize;
    // Serve reads straight into m_request, and memcpy must not be given overlapping buffers; other
    // callers' messages are copied.
    if (message != m_request)
        std::memcpy(m_request, message, m_requestLength);
    // Positions and the no-reply mark start afresh for each message, while the numbering flags
    // carry over.
    m_readPosition = 0;
    m_replyLength = 0;
    m_noReply = 0;
    // A message of length 0 carries no code: it gets an empty reply.
    if (m_requestLength > 0)
        HandleRequest();
    reply = m_reply + 2;
    replyLength = m_replyLength;
    return m_noReply == 0;
}

void TWdSocketServer::HandleRequest()
{
    if (m_oldNumbering) {
        DispatchOldRequest();
        return;
    }
    if (m_newNumbering) {
        DispatchNewRequest();
        return;
    }
    // Until the numbering is settled only codes that are clear without it are taken: 0, 1 and 6
    // mean the same in both, and MachineData itself is 33 in the new and 38 in the old. The flag
    // set here takes effect from the next message.
    uint8_t code = GetByte();
    switch (code & 0x7F) {
    case 0:
        ReqConnect();
        break;
    case 1:
        ReqDisconnect();
        break;
    case 6:
        ReqGetSysConfig();
        break;
    case 33:
        ReqMachineData();
        m_newNumbering = 1;
        break;
    case 38:
        ReqMachineData();
        m_oldNumbering = 1;
        break;
    default:
        Log("Error req");
        m_replyLength = 0;
        break;
    }
    if (code & 0x80)
        m_noReply = 1;
}

void TWdSocketServer::DispatchOldRequest() { Dispatch(true); }

void TWdSocketServer::DispatchNewRequest() { Dispatch(false); }

void TWdSocketServer::Dispatch(bool oldNumbering)
{
    uint8_t code = GetByte();
    if (Handler handler = FindHandler(code & 0x7F, oldNumbering)) {
        (this->*handler)();
    } else {
        if (!oldNumbering)
            LogFormat("Req Error: %02hX", static_cast<unsigned short>(code));
        m_replyLength = 0;
    }
    // The top bit only holds back the reply; the handler has run by then. In the old numbering
    // 0x92 is Go (18) without a reply.
    if (code & 0x80)
        m_noReply = 1;
}

uint8_t TWdSocketServer::GetByte()
{
    return m_readPosition < m_requestLength ? m_request[m_readPosition++] : 0;
}

uint16_t TWdSocketServer::GetWord()
{
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated. GetDword does the same with its low word: 78 56 34 12
    // becomes 0x12345678.
    uint16_t low = GetByte();
    return static_cast<uint16_t>(low | GetByte() << 8);
}

uint32_t TWdSocketServer::GetDword()
{
    uint32_t low = GetWord();
    return low | static_cast<uint32_t>(GetWord()) << 16;
}

void TWdSocketServer::GetString(char* buffer, uint32_t max)
{
    if (max == 0)
        return;
    // Asking for max - 1 bytes at most keeps the index of the NUL inside the buffer.
    uint32_t count = GetData(buffer, max - 1);
    buffer[count] = '\0';
}

uint32_t TWdSocketServer::GetData(void* buffer, uint32_t length)
{
    // Keeps the read position from passing the request length; otherwise the unsigned subtraction
    // in GetRemaining would wrap.
    uint32_t count = length < GetRemaining() ? length : GetRemaining();
    std::memcpy(buffer, m_request + m_readPosition, count);
    m_readPosition += count;
    return count;
}

// The pointer leads into m_request, so the bytes are good only until the next message is read. The
// rest counts as consumed.
const uint8_t* TWdSocketServer::GetRest(uint32_t& length)
{
    length = GetRemaining();
    const uint8_t* rest = m_request + m_readPosition;
    m_readPosition = m_requestLength;
    return rest;
}

void TWdSocketServer::PutData(const void* data, uint32_t count)
{
    // The part that fits is kept: with 2 bytes of room, PutDword stores its low word and drops the
    // high one.
    if (count > GetReplyRoom())
        count = GetReplyRoom();
    std::memcpy(m_reply + 2 + m_replyLength, data, count);
    m_replyLength += count;
}

void TWdSocketServer::PutByte(uint8_t value) { PutData(&value, 1); }

void TWdSocketServer::PutWord(uint16_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    PutData(bytes, 2);
}

void TWdSocketServer::PutDword(uint32_t value)
{
    PutWord(static_cast<uint16_t>(value));
    PutWord(static_cast<uint16_t>(value >> 16));
}

void TWdSocketServer::PutString(const char* text)
{
    // The terminating NUL is sent too, as the extra 1 shows.
    PutData(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// Does nothing without an engine, so ReqLoadProg, Serve and the destructor can each call it at any
// point.
void TWdSocketServer::EndDebug()
{
    if (!m_debug)
        return;
    m_debug->Stop();
    Log("Wait for debug done");
    // Waits without a time limit, because the engine may be deleted only once it reports that it
    // is done.
    while (!m_debug->IsDone())
        SleepMilliseconds(250);
    Log("Debug done");
    delete m_debug;
    m_debug = nullptr;
    // The old id belonged to the deleted engine; 0 makes the handlers treat the connection as
    // having no thread.
    m_currentThread = 0;
}
