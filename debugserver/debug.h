#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "debugserver/debug_break.h"
#include "debugserver/debug_thread.h"
#include "lib/section.h"
#include "lib/signal_device.h"
#include "lib/string.h"
#include "lib/wait.h"

class TDebug;
using TDebugLogCallback = void (*)(TDebug* engine, const char* text);

// The debugging engine of one connection: attaches to or starts the program,
// serves the kernel's debug events on its own thread ("Debug device"), keeps
// the debuggee's threads and modules and the debugger's breaks and watches,
// and resumes the debuggee for Go and Step. A waiting connection thread is
// woken through the engine's signal.
class TDebug : public TWaitDevice {
public:
    // How long a thread that expects a stop looks for it before it sleeps: a
    // step takes far less, and a sleeping thread wakes slowly.
    static constexpr std::chrono::microseconds kSpin{2000};

    TDebug(const TString& program, const TString& arguments, const TString& startDirectory);
    ~TDebug() override;

    // Owner and log callback must be set before Start.
    void SetOwner(void* owner, TDebugLogCallback log);
    void* GetOwner() const { return reinterpret_cast<void*>(m_userData); }
    // Starts the engine thread.
    bool StartEngine();
    // Asks the engine thread to end; does not wait.
    void Stop() override;
    bool IsDone() const { return m_done.load() != 0; }
    // A wait for a stop also ends when this says the waiter is gone.
    void SetWaitCheck(std::function<bool()> stillWanted) { m_stillWanted = std::move(stillWanted); }

    void Execute() override;
    void GetName(char* buffer, int size) override;
    void Signalled() override;
    void AddWait(TWait* wait) override;

    // Writes the text to the console and the log callback.
    void Log(const char* text);
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Debuggee memory through the current (or first) thread; inserted global
    // breaks are hidden on reads and kept on writes.
    uint32_t ReadMemory(uint32_t selector, uint32_t offset, uint8_t* buffer, uint32_t count);
    uint32_t WriteMemory(uint32_t selector, uint32_t offset, const uint8_t* data, uint32_t count);

    // Lists.
    void AddThread(TDebugThread* thread);
    void RemoveThread(uint32_t id);
    void AddModule(TDebugModule* module);
    void RemoveModule(uint32_t handle);
    TDebugModule* FindModuleBySelector(uint32_t selector);
    void SelectThread(uint32_t id);
    uint32_t NextThreadId(uint32_t id);
    uint32_t NextChangedModule(uint32_t handle);
    // Take the lock and search; the caller calls Unlock in every case.
    TDebugThread* LockFindThread(uint32_t id);
    TDebugModule* LockFindModule(uint32_t handle);
    void UnlockThreads() { m_lock.Leave(); }
    void UnlockModules() { m_lock.Leave(); }
    TDebugThread* GetThreadList() const { return m_threads; }
    TDebugModule* GetModuleList() const { return m_modules; }
    TDebugThread* GetCurrentThread() const { return m_current; }
    // Ids of the first listed thread and module (0 when none).
    void GetFirstIds(uint32_t& thread, uint32_t& module);
    // The current thread's id, 0 when there is none.
    uint32_t GetCurrentThreadId();
    bool HasModuleName(const TString& name);
    int GetCodeKind() const { return m_codeKind; }

    bool IsThreadChanged() const { return m_threadChanged.load() != 0; }
    void ClearThreadChanged() { m_threadChanged = 0; }
    bool IsModuleChanged();
    bool IsAsyncFlag() const { return m_configChanged.load() != 0; }
    void ClearAsyncFlag() { m_configChanged = 0; }
    bool IsStopping() const { return !m_running.load(); }

    // Run control (debug_run.cpp).
    void Go();
    void Trace();
    bool AsyncGo(uint32_t milliseconds);
    bool AsyncTrace(uint32_t milliseconds);
    bool AsyncPoll(uint32_t milliseconds);
    bool SelectStoppedThread();
    void FinishAsyncResume(TDebugBreak* skipped);
    TDebugBreak* ResumeGo();
    TDebugBreak* ResumeTrace();
    // Waits for the signal at most `milliseconds` (0: without limit, but not
    // past the wait check); true when it came.
    bool WaitForSignal(uint32_t milliseconds);

    // Breaks and watches (debug_breaks.cpp).
    TDebugBreak* FindLocalBreak(uint32_t selector, uint32_t offset);
    TDebugBreak* FindGlobalBreak(uint32_t selector, uint32_t offset);
    bool HasWatch(uint32_t selector, uint32_t offset);
    void InsertBreakByte(TDebugBreak* brk);
    void RemoveBreakByte(TDebugBreak* brk);
    void AddBreak(uint32_t selector, uint32_t offset, bool local);
    void RemoveBreak(uint32_t selector, uint32_t offset);
    void AddWatch(uint32_t selector, uint32_t offset, uint32_t size);
    void RemoveWatch(uint32_t selector, uint32_t offset);
    void LogBreaks();
    TDebugBreak* StepOverBreak();
    // Puts every global break whose byte is out back (at each stop).
    void InsertMissingBreaks();
    // Writes every inserted byte back (before the debuggee is let go).
    void RestoreAllBreaks();

private:
    // Event handlers (debug_events.cpp).
    void HandleEvent(uint32_t code, uint32_t id, const uint8_t* record);
    void OnCreateProcess(const uint8_t* record);
    void OnCreateThread(const uint8_t* record);
    void OnTerminateThread(uint32_t id);
    void OnTerminateProcess();
    void OnLoadDll(const uint8_t* record);
    void OnFreeDll(uint32_t handle);
    void OnException(const uint8_t* record, uint32_t id);
    void OnBreakpoint(const uint8_t* record, uint32_t id);
    // Makes the stopped thread current (a stop in another thread moves there).
    void TakeStop(TDebugThread* thread);
    void EnsureCodeModule();
    // After a resume: looks for the stop, and after each event for the next
    // one, a moment before the engine sleeps.
    void SpinForEvent();
    // The signal and a flag beside it that a waiter may test without a kernel call.
    // The flag follows the signal: a waiter that saw the flag and resets
    // both never leaves a signal behind for its next wait.
    void SignalStop()
    {
        m_signal.Signal();
        m_stopSignalled = true;
    }
    void ResetStop()
    {
        m_signal.Reset();
        m_stopSignalled = false;
    }
    uint16_t FindProcessByName(const TString& name);

    // The resume of the current thread, with or without stepping.
    TDebugBreak* Resume(bool trace, bool& resumed);
    bool AsyncResume(bool trace, uint32_t milliseconds);
    // Synchronous Go and Step: steps off a global break at EIP with its byte
    // out; false when that step ended in a stop of its own.
    bool StepOffGlobalBreak();
    void ResumeAndWait(bool trace);
    TDebugThread* AnyThread();
    TDebugThread* FindThread(uint32_t id);
    void DeleteLists();

    TDebugLogCallback m_log = nullptr;
    TString m_program, m_arguments, m_startDirectory;
    std::atomic<uint32_t> m_handle{0};
    TSection m_lock{"DebugSect"};
    TDebugThread* m_current = nullptr;
    TDebugThread* m_threads = nullptr;
    TDebugModule* m_modules = nullptr;
    TDebugBreak* m_localBreaks = nullptr;
    TDebugBreak* m_globalBreaks = nullptr;
    TDebugWatch* m_watches = nullptr;
    TSignalDevice m_signal;
    std::atomic<int32_t> m_threadChanged{0};
    std::atomic<int32_t> m_firstException{1};
    std::atomic<int32_t> m_done{0};
    std::atomic<int32_t> m_configChanged{0};
    std::atomic<int32_t> m_codeKind{1};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_resumed{false}; // a resume was handed to the kernel
    std::atomic<bool> m_stopSignalled{false};
    std::function<bool()> m_stillWanted;
};
