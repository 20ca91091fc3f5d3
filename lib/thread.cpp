#include "lib/thread.h"

#include "kernel/threads.h"
#include "lib/signal_device.h"

TThread::TThread() = default;

TThread::TThread(const char* name, uint32_t stackSize)
{
    Start(name, stackSize);
}

TThread::TThread(const char* name, uint32_t stackSize, int startFlag)
{
    if (startFlag)
        Start(name, stackSize);
}

TThread::~TThread()
{
    StopThread();
}

bool TThread::Start(const char* name, uint32_t stackSize)
{
    return StartWithPriority(name, 2, stackSize);
}

bool TThread::StartWithPriority(const char* name, int priority, uint32_t stackSize)
{
    {
        TSectionLock lock(m_lock);
        m_starting = true;
    }
    if (BeginThread(Entry, this, name, priority, stackSize))
        return true;
    FinishRun(); // no thread: a Stop that waits meanwhile is released
    return false;
}

void TThread::Entry(void* object)
{
    static_cast<TThread*>(object)->Run();
}

void TThread::Run()
{
    {
        TSectionLock lock(m_lock);
        if (m_running.load())
            return; // a second Run on a running object does nothing, not even undo a stop request
        // A Stop that came while the thread was starting keeps its request.
        if (!m_starting || !m_stopper)
            m_runAllowed = true;
        m_starting = false;
        m_running = true;
        m_threadId = std::this_thread::get_id();
    }
    Execute();
    AfterExecute();
    FinishRun();
}

// Ends Run (or a failed start): after the lock is left the object is not
// touched again, since a waiting Stop may free it at once.
void TThread::FinishRun()
{
    TSectionLock lock(m_lock);
    m_running = false;
    m_starting = false;
    m_threadId = std::thread::id();
    if (m_stopper)
        m_stopper->Signal();
}

void TThread::Stop()
{
    StopThread();
}

void TThread::StopThread()
{
    {
        TSectionLock lock(m_lock);
        if (!m_running.load() && !m_starting)
            return;
        if (m_threadId == std::this_thread::get_id()) {
            m_runAllowed = false;
            return;
        }
    }
    TSignalDevice signal;
    m_lock.Enter();
    m_stopper = &signal;
    m_runAllowed = false;
    while (m_running.load() || m_starting) {
        m_lock.Leave();
        // Without a kernel signal the wait cannot be woken: look again now and then.
        if (signal.GetHandle())
            signal.WaitForever();
        else
            signal.WaitTimeout(10);
        m_lock.Enter();
    }
    m_stopper = nullptr;
    m_lock.Leave();
}
