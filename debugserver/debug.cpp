/*
 * Keeps the debuggee's threads and modules and the debugger's breaks and watches in linked lists
 * that own their records, and passes memory reads and writes on to the kernel. The engine thread
 * changes the lists as events arrive while other threads search them, so both sides go through
 * m_lock. Methods that hold the lock call others that take it again, so it has to be re-entrant.
 * Memory calls need a thread id: they pick one under the lock, then call the kernel outside it.
 * Reads put the saved bytes over inserted breaks, and writes keep the breaks in place.
 */
#include "debugserver/debug.h"

#include <cstdarg>
#include <cstring>

#include "kernel/debug.h"
#include "kernel/runtime_io.h"
#include "kernel/time.h"

namespace {
constexpr uint32_t kEngineStack = 0x4000;

bool IsFlat(uint32_t selector) { return selector == 0x1B3 || selector == 0x1BB; }
} // namespace

TDebug::TDebug(const TString& program, const TString& arguments, const TString& startDirectory)
    : m_program(program), m_arguments(arguments), m_startDirectory(startDirectory)
{
}

// The engine thread works on the lists, so it is stopped before they are freed. The qualified call
// is needed because this class's own Stop only clears m_running.
TDebug::~TDebug()
{
    TThread::Stop();
    DeleteLists();
}

void TDebug::DeleteLists()
{
    // The id is that of the list's head, so each turn removes at least one record and the loop
    // ends.
    while (m_threads)
        RemoveThread(m_threads->GetId());
    while (m_modules)
        RemoveModule(m_modules->m_handle);
    // Only the records go here; no saved byte is written back. Execute does that through
    // RestoreAllBreaks before it ends debugging.
    for (TDebugBreak** list : {&m_localBreaks, &m_globalBreaks}) {
        while (TDebugBreak* brk = *list) {
            *list = brk->m_next;
            delete brk;
        }
    }
    while (m_watches)
        RemoveWatch(m_watches->m_selector, m_watches->m_offset);
}

void TDebug::SetOwner(void* owner, TDebugLogCallback log)
{
    m_userData = reinterpret_cast<uintptr_t>(owner);
    m_log = log;
}

bool TDebug::StartEngine()
{
    if (Start("Debug device", kEngineStack))
        return true;
    // Execute will not run to set these flags, so they are set here; otherwise a caller that polls
    // IsDone would never see the end.
    m_running = false;
    m_done = 1;
    return false;
}

void TDebug::Stop()
{
    // The loop in Execute tests this flag on its next turn.
    m_running = false;
}

void TDebug::GetName(char* buffer, int size)
{
    CopyName("Debug device", buffer, size);
}

void TDebug::AddWait(TWait* wait)
{
    // There is nothing to wait on until Execute has stored a process handle. The pointer travels
    // as an integer, so it is first converted to the base type, which can change the address; the
    // reader must cast back to that same type.
    if (m_handle != 0 && wait)
        AddDebugToWait(wait->GetHandle(), static_cast<uint16_t>(m_handle.load()),
                       reinterpret_cast<uintptr_t>(static_cast<TWaitDevice*>(this)));
}

void TDebug::Log(const char* text)
{
    // One write a line: the text as data, never as a format.
    TString line(text);
    line += "\r\n";
    RtWrite(1, line.GetData(), static_cast<size_t>(line.GetLength()));
    // The callback gets the text without the line end added for the console.
    if (m_log)
        m_log(this, text);
}

void TDebug::LogFormat(const char* format, ...)
{
    TString text;
    va_list args;
    va_start(args, format);
    text.VPrintf(format, args);
    va_end(args);
    Log(text.GetData());
}

namespace {

// Both flat selectors reach the same memory.
bool SameMemory(uint32_t a, uint32_t b)
{
    // A break set through 0x1B3 is thus also found by an access through 0x1BB. Other selectors
    // must be equal.
    return a == b || (IsFlat(a) && IsFlat(b));
}

} // namespace

// The caller holds m_lock. Null means that no thread is listed, and then memory cannot be reached.
TDebugThread* TDebug::AnyThread()
{
    return m_current ? m_current : m_threads;
}

// Returns the number of bytes read, 0 when there is no thread or the kernel call fails.
uint32_t TDebug::ReadMemory(uint32_t selector, uint32_t offset, uint8_t* buffer, uint32_t count)
{
    uint32_t thread = 0;
    {
        TSectionLock lock(m_lock);
        if (TDebugThread* t = AnyThread())
            thread = t->GetId();
    }
    uint32_t done = 0;
    if (thread == 0 || !ReadDebugMemory(thread, selector, offset, buffer, count, done))
        return 0;
    TSectionLock lock(m_lock);
    // The unsigned difference tests both ends of the range at once. For a read of 16 bytes at
    // 0x1000, a break at 0x1004 gives 4 and is patched; one at 0x0FFF gives 0xFFFFFFFF and is
    // passed over.
    for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next)
        if (b->m_inserted && SameMemory(b->m_selector, selector) && b->m_offset - offset < done)
            buffer[b->m_offset - offset] = b->m_savedByte;
    return done;
}

uint32_t TDebug::WriteMemory(uint32_t selector, uint32_t offset, const uint8_t* data, uint32_t count)
{
    uint32_t thread = 0;
    // Break bytes are patched into the outgoing data below, so the work is done on this string and
    // not on the caller's const buffer.
    TString bytes(reinterpret_cast<const char*>(data), static_cast<int32_t>(count));
    auto* sent = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.GetData()));
    {
        TSectionLock lock(m_lock);
        TDebugThread* t = AnyThread();
        if (!t)
            return 0;
        thread = t->GetId();
        // An inserted break stays in force over new code: its saved byte takes the new one.
        for (TDebugBreak* b = m_globalBreaks; b; b = b->m_next) {
            if (b->m_inserted && SameMemory(b->m_selector, selector) && b->m_offset - offset < count) {
                // Writing 0x90 over an inserted break stores 0x90 as the saved byte and sends
                // 0xCC, so a later removal brings back the new code.
                b->m_savedByte = sent[b->m_offset - offset];
                sent[b->m_offset - offset] = 0xCC;
            }
        }
    }
    uint32_t done = 0;
    if (!WriteDebugMemory(thread, selector, offset, sent, count, done))
        return 0;
    return done;
}

// Takes ownership; RemoveThread deletes the record. Appending keeps the list in order of arrival,
// and a thread added while none is current becomes current.
void TDebug::AddThread(TDebugThread* thread)
{
    TSectionLock lock(m_lock);
    TDebugThread** link = &m_threads;
    while (*link)
        link = &(*link)->m_next;
    *link = thread;
    if (!m_current)
        m_current = thread;
}

void TDebug::RemoveThread(uint32_t id)
{
    TSectionLock lock(m_lock);
    for (TDebugThread** link = &m_threads; *link; link = &(*link)->m_next) {
        TDebugThread* thread = *link;
        if (thread->GetId() != id)
            continue;
        *link = thread->m_next;
        // The thread is already unlinked, so new searches miss it while the lock is open for 25
        // ms. The list may change meanwhile, so link must not be used after this. No other thread
        // is made current here.
        if (thread == m_current) {
            m_current = nullptr;
            m_lock.Leave();
            SleepMilliseconds(25);
            m_lock.Enter();
        }
        delete thread;
        return;
    }
}

void TDebug::AddModule(TDebugModule* module)
{
    TSectionLock lock(m_lock);
    TDebugModule** link = &m_modules;
    while (*link)
        link = &(*link)->m_next;
    *link = module;
}

void TDebug::RemoveModule(uint32_t handle)
{
    TSectionLock lock(m_lock);
    for (TDebugModule** link = &m_modules; *link; link = &(*link)->m_next) {
        if ((*link)->m_handle == handle) {
            TDebugModule* module = *link;
            *link = module->m_next;
            delete module;
            return;
        }
    }
}

// The lock ends with the return, so the result stays valid only while the module is listed.
// EnsureCodeModule merely tests it for null.
TDebugModule* TDebug::FindModuleBySelector(uint32_t selector)
{
    TSectionLock lock(m_lock);
    for (TDebugModule* m = m_modules; m; m = m->m_next)
        if (m->m_codeSelector == selector)
            return m;
    return nullptr;
}

// Takes no lock itself; callers must hold m_lock for the search and for as long as they use the
// result.
TDebugThread* TDebug::FindThread(uint32_t id)
{
    for (TDebugThread* t = m_threads; t; t = t->m_next)
        if (t->GetId() == id)
            return t;
    return nullptr;
}

void TDebug::SelectThread(uint32_t id)
{
    TSectionLock lock(m_lock);
    // An unknown id leaves the current thread as it was.
    if (TDebugThread* t = FindThread(id))
        m_current = t;
}

void TDebug::GetFirstIds(uint32_t& thread, uint32_t& module)
{
    TSectionLock lock(m_lock);
    thread = m_threads ? m_threads->GetId() : 0;
    module = m_modules ? m_modules->m_handle : 0;
}

uint32_t TDebug::GetCurrentThreadId()
{
    TSectionLock lock(m_lock);
    return m_current ? m_current->GetId() : 0;
}

// Finds the smallest id above the given one, whatever the list order, so a caller can walk the
// threads from 0 until 0 comes back. With ids 7, 3 and 12 the walk gives 3, 7, 12, 0. 0xFFFF
// stands for "none found" and is never returned as an id.
uint32_t TDebug::NextThreadId(uint32_t id)
{
    TSectionLock lock(m_lock);
    int32_t best = 0xFFFF;
    for (TDebugThread* t = m_threads; t; t = t->m_next) {
        auto value = static_cast<int32_t>(t->GetId());
        if (value > static_cast<int32_t>(id) && value < best)
            best = value;
    }
    return best == 0xFFFF ? 0 : static_cast<uint32_t>(best);
}

uint32_t TDebug::NextChangedModule(uint32_t handle)
{
    TSectionLock lock(m_lock);
    TDebugModule* best = nullptr;
    for (TDebugModule* m = m_modules; m; m = m->m_next)
        if (m->m_changed && m->m_handle > handle && m->m_handle < 0xFFFF && (!best || m->m_handle < best->m_handle))
            best = m;
    if (!best)
        return 0;
    // Clearing the flag makes a change count once: the next call passes this module over unless it
    // is marked again.
    best->m_changed = 0;
    return best->m_handle;
}

TDebugThread* TDebug::LockFindThread(uint32_t id)
{
    // The lock stays held on return, even when the result is null, so the pointer remains valid
    // until the caller unlocks.
    m_lock.Enter();
    return FindThread(id);
}

TDebugModule* TDebug::LockFindModule(uint32_t handle)
{
    m_lock.Enter();
    for (TDebugModule* m = m_modules; m; m = m->m_next)
        if (m->m_handle == handle)
            return m;
    return nullptr;
}

bool TDebug::HasModuleName(const TString& name)
{
    TSectionLock lock(m_lock);
    for (TDebugModule* m = m_modules; m; m = m->m_next)
        if (m->m_name.Compare(name) == 0)
            return true;
    return false;
}

bool TDebug::IsModuleChanged()
{
    TSectionLock lock(m_lock);
    for (TDebugModule* m = m_modules; m; m = m->m_next)
        if (m->m_changed)
            return true;
    return false;
}
