// Core requests that load, run and stop the debuggee, and its breaks and watches.
#include <cstring>

#include "debugserver/debug.h"
#include "debugserver/wd_socket_server.h"
#include "kernel/time.h"
#include "lib/path_name.h"

namespace {

// Each condition is a bit of its own, so they are combined by OR: a stop at a break is 0x20 | 0x80
// = 0xA0.
constexpr uint16_t kConditionsStopped = 0x20;
constexpr uint16_t kConditionsThreadChanged = 0x10;
constexpr uint16_t kConditionsModuleChanged = 4;
constexpr uint16_t kConditionsTerminated = 0x400;
constexpr uint16_t kConditionsBreak = 0x80;
constexpr uint16_t kConditionsException = 0x800;
constexpr uint16_t kConditionsWatch = 0x100;
constexpr uint16_t kConditionsTrace = 0x40;

void ForwardDebugLog(TDebug* engine, const char* text)
{
    // The cast relies on ReqLoadProg, which sets this server as the engine's owner together with
    // this callback.
    static_cast<TWdSocketServer*>(engine->GetOwner())->Log(text);
}

} // namespace

void TWdSocketServer::PutStopReport(uint32_t thread, uint16_t conditions)
{
    // These zeros are sent when there is no engine or the thread is not found. The registers are
    // copied under the lock, and the reply is written after it is released.
    uint32_t esp = 0, eip = 0;
    uint16_t ss = 0, cs = 0;
    if (m_debug && thread) {
        if (TDebugThread* t = m_debug->LockFindThread(thread)) {
            esp = t->m_esp;
            ss = static_cast<uint16_t>(t->m_ss);
            eip = t->m_eip;
            cs = t->m_cs;
        }
        m_debug->UnlockThreads();
    }
    // Stack pointer, program counter (offset, selector each) and conditions: 14 bytes.
    PutDword(esp);
    PutWord(ss);
    PutDword(eip);
    PutWord(cs);
    PutWord(conditions);
}

uint16_t TWdSocketServer::EngineConditions()
{
    uint16_t conditions = kConditionsStopped;
    if (!m_debug)
        return conditions;
    if (m_debug->IsStopping())
        conditions |= kConditionsTerminated;
    if (m_debug->IsThreadChanged()) {
        // Cleared as it is reported, so one change of thread shows up in one stop report. The
        // module flag is only read here.
        m_debug->ClearThreadChanged();
        m_currentThread = m_debug->GetCurrentThreadId();
        conditions |= kConditionsThreadChanged;
    }
    if (m_debug->IsModuleChanged())
        conditions |= kConditionsModuleChanged;
    return conditions;
}

// The caller chooses which bit a hardware hit sets: ReplyRun passes the trace bit for a step and
// the watch bit for a go.
uint16_t TWdSocketServer::ThreadConditions(uint32_t thread, uint16_t hardwareBit)
{
    uint16_t conditions = 0;
    if (!m_debug || !thread)
        return conditions;
    if (TDebugThread* t = m_debug->LockFindThread(thread)) {
        if (t->IsBreakHit())
            conditions |= kConditionsBreak;
        if (t->IsHardwareHit())
            conditions |= hardwareBit;
        if (t->IsException())
            conditions |= kConditionsException;
    }
    m_debug->UnlockThreads();
    return conditions;
}

void TWdSocketServer::ReplyRun(bool trace)
{
    if (m_debug) {
        if (trace)
            m_debug->Trace();
        else
            m_debug->Go();
    }
    // Comes before the next two calls because it may change m_currentThread, which both of them
    // use.
    uint16_t conditions = EngineConditions();
    conditions |= ThreadConditions(m_currentThread, trace ? kConditionsTrace : kConditionsWatch);
    PutStopReport(m_currentThread, conditions);
}

void TWdSocketServer::ReqGo() { ReplyRun(false); }

void TWdSocketServer::ReqStep() { ReplyRun(true); }

void TWdSocketServer::ReqLoadProg()
{
    GetByte();
    char buffer[kProgramNameSize] = {};
    // Taken before GetString, which moves the read position and so reduces GetRemaining.
    uint32_t copied = GetRemaining() < kProgramNameSize - 1 ? GetRemaining() : kProgramNameSize - 1;
    GetString(buffer, kProgramNameSize);
    TPathName current;
    // An earlier engine has to be gone before m_debug is overwritten below, or its pointer would
    // be lost.
    EndDebug();
    TString name(buffer);
    TString found;
    if (name.GetLength() > 0) {
        found = SearchProgram(name, ".com");
        if (found.GetLength() == 0)
            found = SearchProgram(name, ".exe");
    }
    // The engine is created even when the search found nothing; the ids it yields decide the
    // reply.
    if (found.GetLength() == 0)
        found = name + ".exe";
    // The argument text follows the name's NUL, when one came.
    uint32_t nameLength = static_cast<uint32_t>(name.GetLength());
    // For "foo", NUL, "bar" the name length is 3, so the arguments start at buffer + 4. With no
    // NUL in the request the name length equals the copied count, and the arguments are empty.
    const char* arguments = nameLength < copied ? buffer + nameLength + 1 : "";
    m_debug = new TDebug(found, TString(arguments), current.ToString());
    m_debug->SetOwner(this, ForwardDebugLog);
    // A wait for a stop ends when the debugger went away: the connection is
    // readable with nothing to read (the debugger sends nothing while it waits).
    m_debug->SetWaitCheck([this] {
        // The callback holds this server's pointer, so the engine must not outlive the server; the
        // destructor calls EndDebug for that. A true result lets the wait go on.
        TTcpSocket* socket = GetSocket();
        return socket != nullptr && socket->IsOpen() && !(socket->WaitForData(0) && socket->GetReadCount() == 0);
    });
    // Owner, log callback and wait check are set before this, so the engine has them from its
    // start.
    m_debug->StartEngine();
    SleepMilliseconds(500);
    m_debug->WaitForSignal(5000);
    uint32_t thread = 0, module = 0;
    m_debug->GetFirstIds(thread, module);
    m_currentThread = m_debug->GetCurrentThreadId();
    // Both ids are needed. Otherwise the reply is error 1, which ReqErrorText gives as "Cannot
    // load program", with zeros after it.
    bool loaded = thread != 0 && module != 0;
    PutDword(loaded ? 0 : 1);
    PutDword(loaded ? thread : 0);
    PutDword(loaded ? module : 0);
    PutByte(loaded ? 0x10 : 0);
}

// Does not stop the engine itself. Clearing m_running makes Serve leave its loop once this reply
// is sent, and Serve then calls EndDebug.
void TWdSocketServer::ReqKill()
{
    m_running = 0;
    m_currentThread = 0;
    PutDword(0);
}

void TWdSocketServer::ReqSetWatch()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    uint8_t size = GetByte();
    if (m_debug)
        m_debug->AddWatch(segment, offset, size);
    PutDword(0);
    PutDword(0x800186A0);
}

void TWdSocketServer::ReqClearWatch()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    // The size is read past and not used; a watch is removed by its address alone.
    GetByte();
    if (m_debug)
        m_debug->RemoveWatch(segment, offset);
}

void TWdSocketServer::ReqSetBreak()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    if (m_debug)
        m_debug->AddBreak(segment, offset, (segment & 3) == 0);
    PutDword(0);
}

// Takes the address in the same order as ReqSetBreak, but its reply is empty.
void TWdSocketServer::ReqClearBreak()
{
    uint32_t offset = GetDword();
    uint16_t segment = GetWord();
    if (m_debug)
        m_debug->RemoveBreak(segment, offset);
}
