#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "lib/section.h"

class TSignalDevice;

// A kernel thread bound to an object. The object is built first without a
// thread; Start creates the thread, which runs Run and so the virtual Execute.
// Stopping is cooperative: Stop asks the work to end and waits until Execute
// has returned; Execute bodies poll StopRequested.
class TThread {
public:
    TThread();
    TThread(const char* name, uint32_t stackSize);
    TThread(const char* name, uint32_t stackSize, int startFlag);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread with priority 2; false when the kernel refused it.
    bool Start(const char* name, uint32_t stackSize);
    bool StartWithPriority(const char* name, int priority, uint32_t stackSize);

    // The start routine of every thread: calls the object's Run.
    static void Entry(void* object);

    virtual void Run();
    virtual void AfterExecute() {}
    // Requests the stop and waits until Execute has returned. Called from the
    // object's own thread it only requests the stop (it cannot wait for itself).
    virtual void Stop();
    virtual void Execute() {}

    bool StopRequested() const { return !m_runAllowed.load(); }
    bool IsRunning() const { return m_running.load(); }

protected:
    // Never read or written by the library; derived classes may keep a value here.
    uintptr_t m_userData = 0;

private:
    void StopThread(); // the base Stop, which the destructor uses whatever the override
    void FinishRun();

    std::atomic<bool> m_runAllowed{true};
    TSignalDevice* m_stopper = nullptr; // the signal of a waiting Stop, under m_lock
    TSection m_lock{"Thread.Stop"};
    std::atomic<bool> m_running{false};
    // Set by Start until Run begins, so that a Stop in between waits for the
    // thread instead of returning while it is about to execute.
    bool m_starting = false;
    std::thread::id m_threadId; // the thread inside Run, under m_lock
};
