// Run control: Go, Step and the asynchronous resumes.
#include <chrono>

#include "debugserver/spin_pause.h"
#include "debugserver/debug.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"

// Resumes the current thread under the lock. Returns the break that StepOverBreak handed back,
// which an asynchronous caller passes on to FinishAsyncResume; `resumed` alone tells whether the
// kernel accepted the resume.
TDebugBreak* TDebug::Resume(bool trace, bool& resumed)
{
    resumed = false;
    TSectionLock lock(m_lock);
    TDebugThread* t = m_current;
    if (!t)
        return nullptr;
    uint32_t id = t->GetId();
    TDebugBreak* skipped = nullptr;
    // The low two selector bits are the privilege level: 0x1B3 gives 3 and takes the application
    // path, 0x30 gives 0 and takes the device path.
    if ((t->m_cs & 3) == 3) {
        skipped = StepOverBreak();
        if (trace) {
            t->PrepareStep(skipped);
        } else {
            t->PrepareGo(skipped);
            // Must follow PrepareGo, which sets m_slot0 and so decides whether slot 0 is free. A
            // step loads neither local breaks nor watches.
            t->LoadDebugRegisters(m_localBreaks, m_watches);
        }
        resumed = ContinueDebugThread(id, static_cast<uint16_t>(m_handle.load()));
    } else {
        uint32_t selected = 0;
        if (GetDebugThread(selected) && selected != 0) {
            // Moves the kernel's own thread selection round to `id`. The cap of 100 ends the loop
            // when the thread never comes up, and the resume is then tried anyway.
            for (int tries = 0; tries < 100 && selected != id; ++tries)
                if (!SelectNextDebugThread() || !GetDebugThread(selected))
                    break;
        }
        if (trace) {
            resumed = TraceDebugThread(id);
        } else {
            t->LoadDebugRegisters(m_localBreaks, m_watches);
            resumed = GoDebugThread(id);
        }
    }
    // The kernel resumes every thread of the debuggee.
    m_resumed = m_resumed || resumed;
    if (resumed)
        for (TDebugThread* other = m_threads; other; other = other->m_next)
            other->MarkRunning();
    return skipped;
}

TDebugBreak* TDebug::ResumeGo()
{
    bool resumed = false;
    return Resume(false, resumed);
}

TDebugBreak* TDebug::ResumeTrace()
{
    bool resumed = false;
    return Resume(true, resumed);
}

bool TDebug::WaitForSignal(uint32_t milliseconds)
{
    // A nonzero time is one bounded wait. Zero means no time limit: first a spin of kSpin for a
    // quick stop, then waits of 250 ms.
    if (milliseconds > 0)
        return m_signal.WaitTimeout(milliseconds) != nullptr;
    auto deadline = std::chrono::steady_clock::now() + kSpin;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_stopSignalled.load())
            return true;
        SpinPause();
    }
    for (;;) {
        if (m_signal.WaitTimeout(250))
            return true;
        // Between slices the wait is given up when the caller no longer wants it or the engine is
        // done. The last look at the signal still catches a stop that arrived after the timeout.
        if ((m_stillWanted && !m_stillWanted()) || IsDone())
            return m_signal.IsSet() != 0;
    }
}

// True lets the caller go on with its normal resume: there was nothing to step off, the step could
// not be started, or it ended cleanly. False means another stop came first and has to be reported.
bool TDebug::StepOffGlobalBreak()
{
    uint32_t id = 0;
    {
        TSectionLock lock(m_lock);
        TDebugThread* t = m_current;
        uint8_t context[kThreadContextSize];
        if (!t || (t->m_cs & 3) != 3 || !GetThreadContext(t->GetId(), context))
            return true;
        uint32_t eip = ReadLe32(context + ContextField::Eip);
        uint16_t cs = ReadLe16(context + ContextField::Cs);
        TDebugBreak* brk = FindGlobalBreak(cs, eip);
        if (!brk || !brk->m_inserted)
            return true;
        id = t->GetId();
        uint32_t done = 0;
        if (!WriteDebugMemory(id, cs, eip, &brk->m_savedByte, 1, done) || done != 1)
            return true;
        brk->m_inserted = 0;
        // Reset before the thread runs, or the signal of a very quick step would be wiped out.
        ResetStop();
        t->PrepareStep(nullptr);
        if (!ContinueDebugThread(id, static_cast<uint16_t>(m_handle.load())))
            return true;
        m_resumed = true;
        for (TDebugThread* other = m_threads; other; other = other->m_next)
            other->MarkRunning();
    }
    // The stop after the step puts the byte back (InsertMissingBreaks).
    WaitForSignal(0);
    // The lock was released for the wait, so the current thread is read again and compared by id.
    TSectionLock lock(m_lock);
    TDebugThread* t = m_current;
    // A finished single step shows up as a hardware hit only; an exception, a break hit or another
    // thread means that something else stopped the debuggee.
    return !IsStopping() && t && t->GetId() == id && t->IsHardwareHit() && !t->IsException() && !t->IsBreakHit();
}

void TDebug::ResumeAndWait(bool trace)
{
    if (GetCurrentThreadId() == 0)
        return;
    // A break under EIP is stepped off with its byte out and put back at once,
    // so that it stays in force for the rest of the run.
    if (!trace && !StepOffGlobalBreak())
        return;
    // Has to come before Resume, since the stop can arrive as soon as the kernel lets the thread
    // go.
    ResetStop();
    bool resumed = false;
    Resume(trace, resumed);
    if (resumed)
        WaitForSignal(0);
}

void TDebug::Go()
{
    Log("Go");
    ResumeAndWait(false);
}

void TDebug::Trace()
{
    Log("Trace");
    ResumeAndWait(true);
}

// True means there is a stop to report, which includes the case without a current thread.
// `milliseconds` should be nonzero, because WaitForSignal takes 0 as no time limit.
bool TDebug::AsyncResume(bool trace, uint32_t milliseconds)
{
    if (GetCurrentThreadId() == 0)
        return true;
    ResetStop();
    bool resumed = false;
    TDebugBreak* skipped = Resume(trace, resumed);
    bool stopped = resumed && WaitForSignal(milliseconds);
    FinishAsyncResume(skipped);
    // Even when the wait timed out, a thread may have been marked stopped since; it then becomes
    // the current one.
    return stopped || SelectStoppedThread();
}

bool TDebug::AsyncGo(uint32_t milliseconds)
{
    Log("Async go");
    LogBreaks();
    return AsyncResume(false, milliseconds);
}

bool TDebug::AsyncTrace(uint32_t milliseconds)
{
    Log("Async trace");
    LogBreaks();
    return AsyncResume(true, milliseconds);
}

bool TDebug::AsyncPoll(uint32_t milliseconds)
{
    return WaitForSignal(milliseconds) || SelectStoppedThread();
}

bool TDebug::SelectStoppedThread()
{
    TSectionLock lock(m_lock);
    for (TDebugThread* t = m_threads; t; t = t->m_next) {
        if (t->IsStopped()) {
            m_current = t;
            m_threadChanged = 1;
            return true;
        }
    }
    return false;
}

void TDebug::FinishAsyncResume(TDebugBreak* skipped)
{
    // Gives a stop that is on its way a moment to arrive.
    if (!m_signal.IsSet())
        m_signal.WaitTimeout(5);
    TSectionLock lock(m_lock);
    // The write needs some thread id to reach the debuggee's memory, not the one that was resumed.
    // m_inserted is set only after the byte is known to be written, so a failed write leaves the
    // break marked as out.
    TDebugThread* t = AnyThread();
    if (t && skipped && !skipped->m_inserted) {
        uint8_t breakByte = 0xCC;
        uint32_t done = 0;
        if (WriteDebugMemory(t->GetId(), skipped->m_selector, skipped->m_offset, &breakByte, 1, done) && done == 1)
            skipped->m_inserted = 1;
    }
    t = AnyThread();
    if (t && !t->IsStopped())
        SelectStoppedThread();
}
