/*
 * Runs a debuggee through one tracer thread that alternates between two modes. While the debuggee
 * is stopped, the thread takes jobs from a queue; while it runs, the thread waits for the next
 * wait status. Service calls either work on the cached thread data under m_mutex, go straight to
 * the memory file, or queue a job and, where needed, wait for its result. Once the state becomes
 * Ended the loop finishes, fails the jobs still queued and closes the /proc files.
 */
#include "kernel/debug_ptrace.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kernel/debug_ptrace_target.h"
#include "kernel/little_endian.h"
#include "kernel/service_call.h"

namespace {

constexpr uint32_t kResumeFlag = 0x10000;
constexpr auto kJobSpin = std::chrono::microseconds(2000); // waiting for the next request
constexpr auto kStopSpin = std::chrono::microseconds(300);  // waiting for a resumed thread to stop
constexpr auto kTimesAge = std::chrono::milliseconds(100);

// Checks `ready` until it holds or `limit` has passed; whether it held. A
// pause between checks keeps the processor, where a yield could hand it to
// another program for a whole time slice.
template <class Ready>
bool SpinFor(std::chrono::microseconds limit, Ready ready)
{
    // The condition is tested before the clock, so it is checked at least once however short the
    // limit is.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return true;
}

// The bytes of [offset, offset + count) that fit below 4 GiB.
uint32_t ReachableCount(uint32_t offset, uint32_t count)
{
    uint64_t top = static_cast<uint64_t>(offset) + count;
    // With offset 0xFFFFFFF0 and count 0x20 the top passes 4 GiB by 0x10 bytes, so 0x10 remain.
    // The sum needs 64 bits, as it would wrap to a small number in 32.
    return top > 0x100000000ULL ? static_cast<uint32_t>(0x100000000ULL - offset) : count;
}

} // namespace

PtraceTarget::PtraceTarget(pid_t pid, std::string name) : m_pid(pid), m_name(std::move(name)) {}

PtraceTarget::~PtraceTarget()
{
    End();
    if (m_tracer.joinable()) {
        // The last reference can be dropped on the tracer thread itself, and a thread cannot join
        // itself.
        if (m_tracer.get_id() == std::this_thread::get_id())
            m_tracer.detach();
        else
            m_tracer.join();
    }
}

void PtraceTarget::StartTracer(std::function<bool()> start)
{
    // Holding the mutex here makes the new thread wait at its first line until m_tracer is
    // assigned. The wait below releases it and returns once the state has left Idle.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tracer = std::thread(&PtraceTarget::TracerMain, this, std::move(start));
    m_cv.wait(lock, [&] { return m_state != State::Idle; });
}

bool PtraceTarget::StartSpawn(ExecImage image)
{
    StartTracer([this, image]() mutable { return SpawnNow(image); });
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state != State::Ended;
}

bool PtraceTarget::Attach()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only an idle target can be attached, so a second attach fails. A pid of 0 or below names
        // no single process, and a process cannot trace itself. The lock ends with this block
        // because StartTracer takes it again.
        if (m_state != State::Idle || m_pid <= 0 || m_pid == ::getpid())
            return HostFailure(EPERM);
    }
    StartTracer([this] { return SeizeNow(); });
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state != State::Ended || HostFailure(EPERM);
}

bool PtraceTarget::IsIdle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Idle;
}

void PtraceTarget::TracerMain(std::function<bool()> start)
{
    // Linux ties a traced thread to the thread that began tracing it, so the start function and
    // the later jobs all run here. They run with m_mutex held and must not lock it again.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tracerId = std::this_thread::get_id();
    if (!start())
        m_state = State::Ended;
    m_cv.notify_all();
    while (m_state != State::Ended) {
        if (m_state == State::Stopped) {
            // A debugger that steps sends the next resume soon: look for it a
            // moment before sleeping, which spares a slow wake-up per step.
            lock.unlock();
            // m_jobsQueued is atomic so that this loop can watch it without the mutex, leaving
            // callers free to queue a job. The wait after it checks the queue itself.
            SpinFor(kJobSpin, [&] { return m_jobsQueued.load() > 0; });
            lock.lock();
            m_cv.wait(lock, [&] { return !m_jobs.empty(); });
            std::shared_ptr<Job> job = m_jobs.front();
            m_jobs.pop_front();
            --m_jobsQueued;
            job->result = job->work();
            job->done = true;
            m_cv.notify_all();
            continue;
        }
        lock.unlock();
        int status = 0;
        pid_t tid = 0;
        SpinFor(kStopSpin, [&] {
            // __WALL includes threads made by clone, and __WNOTHREAD limits the wait to this
            // thread's own children and tracees, so other debuggees' stops are not taken. Both
            // results other than 0, a status and an error, end the spin.
            tid = ::waitpid(-1, &status, __WALL | __WNOTHREAD | WNOHANG);
            return tid != 0;
        });
        // The mutex stays free during this blocking wait, so services can still read memory or ask
        // for a stop while the debuggee runs.
        if (tid == 0)
            tid = ::waitpid(-1, &status, __WALL | __WNOTHREAD);
        // Saved before locking, which may change errno.
        int error = errno;
        lock.lock();
        // An interrupted wait is simply repeated; another error, such as having no children left,
        // ends the target.
        if (tid > 0)
            HandleStatus(tid, status);
        else if (error != EINTR)
            m_state = State::Ended;
    }
    FinishJobs();
    m_memFd.Reset();
    m_mapsFd.Reset();
}

// Marks the queued jobs as done and failed; without this a caller waiting in OnTracer would sleep
// forever after the tracer loop has ended.
void PtraceTarget::FinishJobs()
{
    for (auto& job : m_jobs) {
        job->result = false;
        job->done = true;
    }
    m_jobs.clear();
    m_jobsQueued = 0;
    m_cv.notify_all();
}

bool PtraceTarget::OnTracer(std::function<bool()> work, bool mayStop)
{
    // On the tracer thread the work has to run directly: queueing it would make the thread wait
    // for itself.
    if (std::this_thread::get_id() == m_tracerId)
        return work();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == State::Ended || m_state == State::Idle)
        return HostFailure(ESRCH);
    if (m_state == State::Running) {
        if (!mayStop)
            return HostFailure(EBUSY);
        // m_attention is set with the first request, so further callers that arrive before the
        // stop only queue their jobs and send no second signal.
        if (!m_attention) {
            // Stopping one thread wakes the tracer, which then stops the rest.
            for (auto& [tid, t] : m_tracees) {
                if (!t.stopped && !t.stopSent) {
                    ::syscall(SYS_tgkill, m_pid, tid, SIGSTOP);
                    t.stopSent = true;
                    break;
                }
            }
            m_attention = true;
        }
    }
    m_jobs.push_back(job);
    ++m_jobsQueued;
    m_cv.notify_all();
    // The wait releases the mutex, which lets the tracer handle the stop and run the job. Both
    // sides share ownership of the job, so it outlives its removal from the queue.
    m_cv.wait(lock, [&] { return job->done; });
    return job->result || HostFailure(ESRCH);
}

// The job's result is dropped, so callers must check beforehand whatever they want to report as an
// error.
bool PtraceTarget::PostToTracer(std::function<bool()> work)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Stopped)
        return HostFailure(EBUSY);
    m_jobs.push_back(job);
    ++m_jobsQueued;
    m_cv.notify_all();
    return true;
}

bool PtraceTarget::Resume(uint32_t thread)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown thread has to be refused here, as the posted job cannot report it. The lock
        // is released before PostToTracer takes it.
        if (!FindThread(thread))
            return HostFailure(ESRCH);
    }
    // The stop that follows comes as an event; nobody waits for the resume itself.
    return PostToTracer([this, thread] { return ResumeAll(thread); });
}

bool PtraceTarget::TransferMemory(uint32_t selector, uint32_t offset, uint32_t count, uint32_t& done,
                                  const std::function<ssize_t(int fd, uint32_t at, uint32_t size)>& move)
{
    done = 0;
    if (!IsFlatSelector(selector))
        return HostFailure(EINVAL);
    // The tracer closes the memory file under this same mutex, so the descriptor stays valid
    // throughout the transfer.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_memFd.IsOpen())
        return HostFailure(ESRCH);
    count = ReachableCount(offset, count);
    while (done < count) {
        ssize_t moved = move(m_memFd.Get(), done, count - done);
        // A failed or empty move ends the transfer but not the call: the result is still true, and
        // `done` tells how many bytes were moved, possibly 0.
        if (moved <= 0)
            break;
        done += static_cast<uint32_t>(moved);
    }
    return true;
}

bool PtraceTarget::ReadMemory(uint32_t, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                              uint32_t& done)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    return TransferMemory(selector, offset, count, done, [&](int fd, uint32_t at, uint32_t size) {
        // Positions in the memory file are the debuggee's addresses, so buffer byte `at` comes
        // from address offset + at.
        return ::pread(fd, bytes + at, size, static_cast<off_t>(offset) + at);
    });
}

bool PtraceTarget::WriteMemory(uint32_t, uint32_t selector, uint32_t offset, const void* data, uint32_t count,
                               uint32_t& done)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return TransferMemory(selector, offset, count, done, [&](int fd, uint32_t at, uint32_t size) {
        return ::pwrite(fd, bytes + at, size, static_cast<off_t>(offset) + at);
    });
}

bool PtraceTarget::GetContext(uint32_t thread, uint8_t* record)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Tracee* t = FindThread(thread);
    // A known thread that is still running gives EBUSY, an unknown one ESRCH.
    if (!t || !t->stopped)
        return HostFailure(t ? EBUSY : ESRCH);
    if (!t->regsValid) {
        // OnTracer locks the mutex itself, so it must be free here. The thread may be removed
        // meanwhile, which is why it is looked up again afterwards instead of trusting the old
        // pointer. Passing false for mayStop means that reading registers does not stop a running
        // debuggee.
        lock.unlock();
        bool fetched = OnTracer([this, thread] {
            Tracee* u = FindThread(thread);
            return u && u->stopped && FetchRegs(*u);
        }, false);
        lock.lock();
        t = FindThread(thread);
        if (!fetched || !t || !t->regsValid)
            return HostFailure(ESRCH);
    }
    const I386Regs& r = t->regs;
    std::memset(record, 0, kThreadContextSize);
    WriteLe32(record + ContextField::Eip, r.eip);
    WriteLe32(record + ContextField::Eflags, r.eflags);
    WriteLe32(record + ContextField::Eax, r.eax);
    WriteLe32(record + ContextField::Ecx, r.ecx);
    WriteLe32(record + ContextField::Edx, r.edx);
    WriteLe32(record + ContextField::Ebx, r.ebx);
    WriteLe32(record + ContextField::Esp, r.esp);
    WriteLe32(record + ContextField::Ebp, r.ebp);
    WriteLe32(record + ContextField::Esi, r.esi);
    WriteLe32(record + ContextField::Edi, r.edi);
    // The record gets the fixed flat selectors for these four, not the values the host reports;
    // only FS and GS are the thread's own.
    WriteLe16(record + ContextField::Cs, kFlatCode);
    WriteLe16(record + ContextField::Es, kFlatData);
    WriteLe16(record + ContextField::Ss, kFlatData);
    WriteLe16(record + ContextField::Ds, kFlatData);
    WriteLe16(record + ContextField::Fs, r.fs);
    WriteLe16(record + ContextField::Gs, r.gs);
    const I387Regs& f = t->fpu;
    WriteLe32(record + ContextField::FpuControl, f.cwd & 0xFFFF);
    WriteLe32(record + ContextField::FpuStatus, f.swd & 0xFFFF);
    WriteLe32(record + ContextField::FpuTag, f.twd & 0xFFFF);
    WriteLe32(record + ContextField::FpuOperandOffset, f.foo);
    WriteLe16(record + ContextField::FpuOperandSelector, f.fos);
    WriteLe32(record + ContextField::FpuInstructionOffset, f.fip);
    WriteLe16(record + ContextField::FpuInstructionSelector, f.fcs);
    std::memcpy(record + ContextField::FpuStack, f.st, sizeof f.st);
    return true;
}

// Changes only the cached registers and marks them dirty; no ptrace call is made here. The
// registers must have been fetched before, since fields the record does not supply keep their
// cached values. Segment selectors in the record are ignored.
bool PtraceTarget::SetContext(uint32_t thread, const uint8_t* record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Tracee* t = FindThread(thread);
    if (!t || !t->stopped || !t->regsValid)
        return HostFailure(t ? EBUSY : ESRCH);
    I386Regs& r = t->regs;
    r.eip = ReadLe32(record + ContextField::Eip);
    uint32_t eflags = ReadLe32(record + ContextField::Eflags);
    // The resume flag asks to go past an execution slot at EIP; the tracer
    // steps off it instead, which works however the host returns to the thread.
    t->skipBreak = (eflags & kResumeFlag) != 0;
    // Eflags of 0x10202 are stored as 0x202 with skipBreak set; 0x202 is stored as it is and
    // clears skipBreak.
    r.eflags = eflags & ~kResumeFlag;
    r.eax = ReadLe32(record + ContextField::Eax);
    r.ecx = ReadLe32(record + ContextField::Ecx);
    r.edx = ReadLe32(record + ContextField::Edx);
    r.ebx = ReadLe32(record + ContextField::Ebx);
    r.esp = ReadLe32(record + ContextField::Esp);
    r.ebp = ReadLe32(record + ContextField::Ebp);
    r.esi = ReadLe32(record + ContextField::Esi);
    r.edi = ReadLe32(record + ContextField::Edi);
    I387Regs& f = t->fpu;
    // The save layout keeps more in the upper halves of these fields (the
    // opcode beside the instruction selector): only the low words change.
    f.cwd = (f.cwd & 0xFFFF0000u) | ReadLe16(record + ContextField::FpuControl);
    f.swd = (f.swd & 0xFFFF0000u) | ReadLe16(record + ContextField::FpuStatus);
    f.twd = (f.twd & 0xFFFF0000u) | ReadLe16(record + ContextField::FpuTag);
    f.foo = ReadLe32(record + ContextField::FpuOperandOffset);
    f.fos = (f.fos & 0xFFFF0000u) | ReadLe16(record + ContextField::FpuOperandSelector);
    f.fip = ReadLe32(record + ContextField::FpuInstructionOffset);
    f.fcs = (f.fcs & 0xFFFF0000u) | ReadLe16(record + ContextField::FpuInstructionSelector);
    std::memcpy(f.st, record + ContextField::FpuStack, sizeof f.st);
    t->regsDirty = true;
    return true;
}

// Only records the wish in the thread's entry, so it is accepted while the thread runs too. The
// slot is an index from 0 to 3.
bool PtraceTarget::SetSlot(uint32_t thread, uint32_t slot, const DebugSlot& wanted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Tracee* t = FindThread(thread);
    if (!t)
        return HostFailure(ESRCH);
    t->slots[slot] = wanted;
    return true;
}

bool PtraceTarget::Suspend(uint32_t thread)
{
    return OnTracer([this, thread] {
        Tracee* t = FindThread(thread);
        // A stop made just to run a job was not reported, so the debugger is told now. If an event
        // already announced the stop, no second one is pushed.
        if (t && m_stoppedQuietly)
            PushEvent(DebugEvent::Stopped, thread, nullptr, 0);
        return t != nullptr && t->stopped;
    }, true);
}

void PtraceTarget::End()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A target that was never started has no tracer to ask, so changing the state is all it
        // takes.
        if (m_state == State::Idle)
            m_state = State::Ended;
        if (m_state == State::Ended || m_ending)
            return;
        // Makes a repeated call return early while the first one is still at work.
        m_ending = true;
        // A program started here is killed and then reaped below; an attached one is detached
        // instead. The signal goes first so that a running debuggee produces a status the tracer
        // can wake up on.
        if (m_started)
            ::kill(m_pid, SIGKILL);
    }
    if (m_started)
        OnTracer([this] { ReapAll(); return true; }, true);
    else
        OnTracer([this] { DetachAll(); return true; }, true);
    // After the join no tracer work can touch this object. On the tracer thread itself the join is
    // left out, and the destructor detaches the thread.
    if (m_tracer.joinable() && m_tracer.get_id() != std::this_thread::get_id())
        m_tracer.join();
}

void PtraceTarget::ListThreads(std::vector<DebugThreadInfo>& threads)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [tid, t] : m_tracees) {
        DebugThreadInfo info;
        info.id = t.id;
        info.name = t.name;
        // The state of a running thread is left empty, which AddThreadDetails takes as the sign to
        // fill it in from the host's state letter.
        info.state = t.stopped ? "Debug" : "";
        if (t.regsValid) {
            info.eip = t.regs.eip;
            info.cs = kFlatCode;
        }
        threads.push_back(info);
    }
}

void PtraceTarget::AddThreadDetails(DebugThreadInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Tracee* t = FindThread(info.id);
    if (!t)
        return;
    // The engine reads the list at every stop: the host's figures are read
    // again only when they are older than a tenth of a second.
    auto now = std::chrono::steady_clock::now();
    if (now - t->timesRead > kTimesAge) {
        // When the thread has gone, the previous figures stay in place. The time is noted all the
        // same, so a failed read is not repeated at once either.
        ThreadTimes(m_pid, t->tid, t->runTime, t->hostState);
        t->timesRead = now;
    }
    info.runTime = t->runTime;
    // R gives "Run", S and D give "Wait", and other letters, including the initial '?', give
    // "Ready".
    if (info.state.empty())
        info.state = t->hostState == 'R' ? "Run" : t->hostState == 'S' || t->hostState == 'D' ? "Wait" : "Ready";
}

Tracee* PtraceTarget::FindTracee(pid_t tid)
{
    auto found = m_tracees.find(tid);
    return found == m_tracees.end() ? nullptr : &found->second;
}

// Searches by the debugger's thread id, whereas the map is keyed by the host's tid. The pointer is
// good only until the entry is removed, so m_mutex must stay held while it is used.
Tracee* PtraceTarget::FindThread(uint32_t id)
{
    for (auto& [tid, t] : m_tracees)
        if (t.id == id)
            return &t;
    return nullptr;
}

void PtraceTarget::RemoveTracee(pid_t tid)
{
    if (Tracee* t = FindTracee(tid)) {
        // The id has to be released first, because erasing the entry destroys the object `t`
        // points to.
        RemoveThreadId(t->id);
        m_tracees.erase(tid);
    }
}

std::shared_ptr<DebugTarget> SpawnTracedProgram(const char* path, const char* arguments, const char* startDirectory)
{
    ExecImage image;
    if (!PrepareExecImage(path, arguments, startDirectory, image)) {
        HostFailure();
        return nullptr;
    }
    // There is no process yet, hence pid 0. If the start fails, dropping the only reference runs
    // the destructor, which joins the tracer thread.
    auto target = std::make_shared<PtraceTarget>(0, path);
    if (!target->StartSpawn(std::move(image)))
        return nullptr;
    return target;
}

// Makes an idle target without touching the process; tracing begins with Attach.
std::shared_ptr<DebugTarget> ProcessTarget(int pid, const std::string& name)
{
    return std::make_shared<PtraceTarget>(pid, name);
}

int TargetProcessId(DebugTarget& target)
{
    auto* traced = dynamic_cast<PtraceTarget*>(&target);
    return traced ? traced->GetPid() : 0;
}
