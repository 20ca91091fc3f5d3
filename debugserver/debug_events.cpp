// The engine thread: starting or attaching the debuggee and serving its events.
#include <chrono>

#include "debugserver/spin_pause.h"
#include "debugserver/debug.h"
#include "debugserver/program_slots.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"
#include "kernel/system_state.h"
#include "kernel/time.h"

namespace {

// The part after the last '\' or '/' that has a character after it.
TString BaseName(const TString& path)
{
    // "C:\bin\tool.exe" gives "tool.exe". A separator at the very end does not count, so "C:\bin\"
    // gives "bin\".
    const char* text = path.GetData();
    const char* base = text;
    for (const char* p = text; *p; ++p)
        if ((*p == '\\' || *p == '/') && p[1])
            base = p + 1;
    return TString(base);
}

} // namespace

// Body of the engine thread. It attaches to a running process of the program's name and otherwise
// starts the program, serves events until the debuggee ends or a stop is asked for, then lets the
// debuggee go and wakes whoever still waits.
void TDebug::Execute()
{
    SleepMilliseconds(250);
    uint16_t handle = FindProcessByName(m_program);
    if (handle != 0) {
        LogFormat("Attach to process, ID: %d", handle);
        // A failed attach clears the handle, so the program is started afresh below.
        if (AttachProcessForDebug(handle) == 0)
            handle = 0;
    }
    if (handle == 0)
        handle = SpawnProgramForDebug(m_program.GetData(), m_arguments.GetData(), m_startDirectory.GetData());
    // From here on AddWait has a process to register with; before this it does nothing.
    m_handle = handle;
    SleepMilliseconds(250);
    if (handle == 0)
        m_running = false;
    while (m_running && !StopRequested()) {
        // exchange takes the flag and clears it in one step, so a resume asked for at the same
        // moment is not lost. The limit on the wait brings the loop back to test its end
        // conditions even when no event comes.
        if (m_resumed.exchange(false))
            SpinForEvent();
        WaitTimeout(250);
    }
    if (handle != 0) {
        // The bytes must be back before debugging ends, or the program would run into a 0xCC with
        // no debugger to take the exception.
        RestoreAllBreaks();
        EndDebugProcess(handle);
    }
    // Both flags are set before the signal, so a waiter woken by it already finds the engine done.
    m_running = false;
    m_done = 1;
    SignalStop();
}

// Returns the first process of the matching slot, or 0 when there is none. Directory and case are
// ignored, so "C:\Bin\TOOL.EXE" matches "tool.exe"; a slot without processes counts as no match.
uint16_t TDebug::FindProcessByName(const TString& name)
{
    TString wanted = BaseName(name);
    wanted.Lower();
    uint16_t process = 0;
    FindProgramSlot(256, [&](uint32_t slot, const char* entry) {
        TString listed = BaseName(TString(entry));
        listed.Lower();
        // The whole base name must match: tool.exe is not tool.exe.bak.
        if (listed.Compare(wanted) != 0)
            return false;
        uint16_t processes[10];
        uint32_t found = 0;
        if (!GetProgramProcesses(slot, processes, 10, found) || found == 0)
            return false;
        process = processes[0];
        return true;
    });
    return process;
}

void TDebug::SpinForEvent()
{
    auto deadline = std::chrono::steady_clock::now() + kSpin;
    uint16_t handle = static_cast<uint16_t>(m_handle.load());
    while (m_running && std::chrono::steady_clock::now() < deadline) {
        uint32_t code = 0, id = 0;
        // This only looks whether an event is there; Signalled asks for the same event again and
        // clears it once handled.
        if (GetDebugEvent(handle, code, id)) {
            Signalled();
            // A debugger that steps resumes at once after a stop: look on.
            deadline = std::chrono::steady_clock::now() + kSpin;
            continue;
        }
        SpinPause();
    }
}

// Serves one pending event. A wake without an event is normal, since SpinForEvent may already have
// served it, and simply returns.
void TDebug::Signalled()
{
    uint32_t code = 0, id = 0;
    uint16_t handle = static_cast<uint16_t>(m_handle.load());
    if (!GetDebugEvent(handle, code, id))
        return;
    uint8_t record[kDebugRecordSize] = {};
    GetDebugEventData(handle, record);
    HandleEvent(code, id, record);
    ClearDebugEvent(handle);
    // Only these two events are stops that a waiter looks for. The handler has made the stopped
    // thread current, which EnsureCodeModule relies on. The signal comes last, so that a woken
    // waiter finds the module list up to date and the breaks put back.
    if (code == static_cast<uint32_t>(DebugEvent::Exception) || code == static_cast<uint32_t>(DebugEvent::Trace)) {
        EnsureCodeModule();
        InsertMissingBreaks();
        SignalStop();
    }
}

void TDebug::HandleEvent(uint32_t code, uint32_t id, const uint8_t* record)
{
    switch (static_cast<DebugEvent>(code)) {
    case DebugEvent::Stopped:
        Log("Stopped");
        break;
    case DebugEvent::Exception:
        OnException(record, id);
        break;
    case DebugEvent::CreateThread:
        LogFormat("Create thread, ID: %d", static_cast<int>(ReadLe32(record)));
        m_threadChanged = 1;
        OnCreateThread(record);
        break;
    case DebugEvent::CreateProcess:
        LogFormat("Create process, ID: %d, base: %08lX, size: %08lX", static_cast<int>(ReadLe32(record + 4)),
                  static_cast<unsigned long>(ReadLe32(record + 16)), static_cast<unsigned long>(ReadLe32(record + 20)));
        OnCreateProcess(record);
        break;
    case DebugEvent::TerminateThread:
        LogFormat("Terminate thread, ID: %d", static_cast<int>(id));
        OnTerminateThread(id);
        m_threadChanged = 1;
        break;
    case DebugEvent::TerminateProcess:
        Log("Terminate process");
        OnTerminateProcess();
        // Ends the loop in Execute. The signal is given here because Signalled gives it only for
        // exceptions and traces, and a waiter would otherwise wait for a stop that cannot come.
        m_running = false;
        SignalStop();
        break;
    case DebugEvent::LoadDll:
        LogFormat("Load Dll, ID: %d, base: %08lX, size: %08lX", static_cast<int>(ReadLe32(record + 4)),
                  static_cast<unsigned long>(ReadLe32(record + 8)), static_cast<unsigned long>(ReadLe32(record + 12)));
        OnLoadDll(record);
        break;
    case DebugEvent::FreeDll:
        LogFormat("Free Dll, ID: %d", static_cast<int>(ReadLe32(record)));
        OnFreeDll(ReadLe32(record));
        break;
    case DebugEvent::Trace:
        OnBreakpoint(record, id);
        break;
    default:
        Log("Unknown event");
        break;
    }
}

void TDebug::OnCreateProcess(const uint8_t* record)
{
    // One record describes both the first thread and the program's own module, so both are made
    // from it.
    AddThread(new TDebugThread(this, record, true));
    AddModule(new TDebugModule(record, true));
}

void TDebug::OnCreateThread(const uint8_t* record)
{
    AddThread(new TDebugThread(this, record, false));
}

void TDebug::OnTerminateThread(uint32_t id)
{
    RemoveThread(id);
}

// Empties the lists under one lock, without the pause that RemoveThread makes for the current
// thread. Breaks stay listed but are marked as out.
void TDebug::OnTerminateProcess()
{
    TSectionLock lock(m_lock);
    while (TDebugThread* t = m_threads) {
        m_threads = t->m_next;
        delete t;
    }
    while (TDebugModule* m = m_modules) {
        m_modules = m->m_next;
        delete m;
    }
    m_current = nullptr;
    m_threadChanged = 1;
    // The memory is gone with the program; no byte can be put back.
    for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next)
        b->m_inserted = 0;
}

void TDebug::OnLoadDll(const uint8_t* record)
{
    AddModule(new TDebugModule(record, false));
}

void TDebug::OnFreeDll(uint32_t handle)
{
    RemoveModule(handle);
}

// The caller holds m_lock. The change flag is raised only when the stop moves to another thread,
// so stepping within one thread does not report a change.
void TDebug::TakeStop(TDebugThread* thread)
{
    if (m_current != thread) {
        m_current = thread;
        m_threadChanged = 1;
    }
}

void TDebug::OnException(const uint8_t* record, uint32_t id)
{
    TSectionLock lock(m_lock);
    TDebugThread* thread = FindThread(id);
    // An event for a thread that is not listed changes neither the current thread nor the
    // first-exception flag.
    if (!thread)
        return;
    thread->SetException(record);
    if (m_firstException) {
        // The debuggee's start-up stop is no break of the debugger's.
        thread->ClearBreakHit();
        m_firstException = 0;
    }
    TakeStop(thread);
    LogFormat("Exception: %04hX:%08lX", static_cast<unsigned short>(thread->m_cs), static_cast<unsigned long>(thread->m_eip));
}

void TDebug::OnBreakpoint(const uint8_t* record, uint32_t id)
{
    TSectionLock lock(m_lock);
    TDebugThread* thread = FindThread(id);
    if (!thread)
        return;
    thread->SetTrap(record);
    TakeStop(thread);
    // The test only chooses the log text; the stop was already taken in the same way for both
    // kinds.
    if (thread->IsHardwareHit())
        LogFormat("Trace exception: %04hX:%08lX", static_cast<unsigned short>(thread->m_cs),
                  static_cast<unsigned long>(thread->m_eip));
    else
        LogFormat("Breakpoint exception: %04hX:%08lX in %d", static_cast<unsigned short>(thread->m_cs),
                  static_cast<unsigned long>(thread->m_eip), static_cast<int>(id));
}

// Follows the kind of code the current thread stopped in (1 flat, 2 16-bit device, 3 32-bit
// device) and lists a module for a device segment. Kind and selector are copied under the lock,
// since the thread may be removed once it is released.
void TDebug::EnsureCodeModule()
{
    uint32_t cs = 0;
    int kind = 0;
    {
        TSectionLock lock(m_lock);
        if (!m_current)
            return;
        kind = m_current->GetCodeKind();
        cs = m_current->m_cs;
    }
    // m_codeKind starts as 1, so a first stop in flat code reports nothing, while going from flat
    // to 16-bit code sets the flag and logs once.
    if (kind != m_codeKind) {
        m_codeKind = kind;
        m_configChanged = 1;
        Log(kind == 3 ? "32-bit device" : kind == 2 ? "16-bit device" : "Flat");
    }
    // Flat code gets no module here, and a segment already listed is not added twice.
    if (kind == 1 || FindModuleBySelector(cs))
        return;
    auto* module = new TDebugModule(cs);
    // A segment unknown to the kernel has handle 0 and is not listed, so the next stop in it looks
    // it up again.
    if (module->m_handle != 0)
        AddModule(module);
    else
        delete module;
}
