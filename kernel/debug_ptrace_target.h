#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/debug_proc.h"
#include "kernel/debug_target.h"
#include "kernel/processes.h"

// Internal to kernel/: the ptrace backend's target (debug_ptrace.cpp, debug_tracer.cpp).

// The i386 register set as the ptrace register set of a 32-bit thread.
struct I386Regs {
    uint32_t ebx, ecx, edx, esi, edi, ebp, eax, ds, es, fs, gs, origEax, eip, cs, eflags, esp, ss;
};
// The i387 state in its 32-bit save layout.
struct I387Regs {
    uint32_t cwd, swd, twd, fip, fcs, foo, fos;
    uint8_t st[80];
};

struct Tracee {
    pid_t tid = 0;
    uint32_t id = 0;
    std::string name;       // the host's command name, read when it starts or execs
    uint64_t runTime = 0;   // the host's figures, read at most every tenth of a second
    char hostState = '?';
    std::chrono::steady_clock::time_point timesRead{};
    bool stopped = false;
    bool stopSent = false;  // a SIGSTOP of ours is on its way
    int pending = -1;       // a wait status taken while stopping it, not yet handled
    int signal = 0;         // delivered when it runs on
    bool lastStep = false;  // how it was last resumed
    bool internalStep = false; // stepping off a debug-register break before going on
    bool skipBreak = false;    // the next resume steps off an execution slot at EIP
    bool regsValid = false, regsDirty = false;
    I386Regs regs{};
    I387Regs fpu{};
    I386Regs fetchedRegs{}; // as the host holds them: only changes are written
    I387Regs fetchedFpu{};
    DebugSlot slots[4];
    uint32_t appliedDr7 = 0;
    uint32_t appliedAddress[4] = {};
};

struct TracedModule {
    std::string path;
    uint32_t handle = 0;
};

class PtraceTarget : public DebugTarget {
public:
    PtraceTarget(pid_t pid, std::string name);
    ~PtraceTarget() override;

    // Starts the tracer thread, which forks and execs `image` (spawn) or
    // seizes the process; false when that failed.
    bool StartSpawn(ExecImage image);
    bool Attach() override;
    bool IsIdle() override;

    bool Resume(uint32_t thread) override;
    bool ReadMemory(uint32_t thread, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                    uint32_t& done) override;
    bool WriteMemory(uint32_t thread, uint32_t selector, uint32_t offset, const void* data, uint32_t count,
                     uint32_t& done) override;
    bool GetContext(uint32_t thread, uint8_t* record) override;
    bool SetContext(uint32_t thread, const uint8_t* record) override;
    bool SetSlot(uint32_t thread, uint32_t slot, const DebugSlot& wanted) override;
    bool Suspend(uint32_t thread) override;
    void End() override;
    void ListThreads(std::vector<DebugThreadInfo>& threads) override;
    void AddThreadDetails(DebugThreadInfo& info) override;

    pid_t GetPid() const { return m_pid; }

private:
    enum class State { Idle, Stopped, Running, Ended };
    struct Job {
        std::function<bool()> work;
        bool done = false;
        bool result = false;
    };

    // Hands `work` to the stopped debuggee's tracer thread without waiting
    // for it; false when the debuggee is not stopped.
    bool PostToTracer(std::function<bool()> work);
    // Runs `work` on the tracer thread (at once when called there) and
    // returns its result. While the debuggee runs only a job that may stop
    // it (`mayStop`) is taken; the debuggee is then stopped first.
    bool OnTracer(std::function<bool()> work, bool mayStop);
    void StartTracer(std::function<bool()> start);
    void TracerMain(std::function<bool()> start);
    void FinishJobs();
    // Moves memory through /proc/PID/mem in as many calls as it takes.
    bool TransferMemory(uint32_t selector, uint32_t offset, uint32_t count, uint32_t& done,
                        const std::function<ssize_t(int fd, uint32_t at, uint32_t size)>& move);

    // Tracer side (debug_tracer.cpp); m_mutex is held unless noted.
    bool SpawnNow(ExecImage& image);
    bool SeizeNow();
    void AnnounceStart(bool attached);
    void HandleStatus(pid_t tid, int status);
    void OnTrap(Tracee& t);
    void OnSignal(Tracee& t, int signal);
    void OnClone(Tracee& t);
    void OnExec(Tracee& t);
    void OnExit(pid_t tid, int status);
    template <class Record>
    void ReportStop(Tracee& t, DebugEvent code, const Record& record, bool checkModules);
    void StopOthers(const Tracee* except);
    bool ResumeAll(uint32_t thread);
    void ResumeThread(Tracee& t, bool step);
    bool FetchRegs(Tracee& t);
    bool FlushRegs(Tracee& t);
    void ApplySlots(Tracee& t, bool withSlots);
    void CheckModules();
    void ReapAll();
    void DetachAll();
    // Opens /proc/PID/mem and /proc/PID/maps (again after an exec).
    bool OpenMemory();
    Tracee* FindTracee(pid_t tid);
    Tracee* FindThread(uint32_t id);
    void RemoveTracee(pid_t tid);

    pid_t m_pid;
    std::string m_name;
    bool m_started = false; // started by us (killed at the end) rather than attached
    HostFd m_memFd;  // /proc/PID/mem
    HostFd m_mapsFd; // /proc/PID/maps
    std::string m_executable;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    State m_state = State::Idle;
    bool m_attention = false; // a job waits for the running debuggee to stop
    bool m_ending = false;
    bool m_stoppedQuietly = false; // stopped for a job, with no event
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::atomic<int> m_jobsQueued{0}; // m_jobs.size(), readable without the mutex
    std::thread m_tracer;
    std::thread::id m_tracerId;

    std::map<pid_t, Tracee> m_tracees;
    std::map<pid_t, int> m_early; // stops of new threads seen before their clone event
    std::vector<TracedModule> m_modules;
};
