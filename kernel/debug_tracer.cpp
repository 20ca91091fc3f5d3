// The tracer thread's side of a ptrace debuggee: starting or seizing it,
// turning wait statuses into debug events, and resuming it. Every function
// here runs on the tracer thread with the target's mutex held.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "kernel/debug_ptrace_target.h"
#include "kernel/service_call.h"

namespace {

// The TF bit of EFLAGS. A debugger sets it in a thread's context to ask for a step; ResumeAll
// turns it into PTRACE_SINGLESTEP.
constexpr uint32_t kTrapFlag = 0x100;
constexpr int kSiKernel = 0x80; // si_code of an int3
// New threads become tracees by themselves, and an exec shows up as an event of its own instead of
// a plain SIGTRAP.
constexpr long kTraceOptions = PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC;

// Signals that only tell the program something; they pass without a stop.
bool IsQuietSignal(int signal)
{
    switch (signal) {
    case SIGCHLD: case SIGWINCH: case SIGURG: case SIGALRM: case SIGPROF: case SIGVTALRM: case SIGIO:
    case SIGCONT:
        return true;
    default:
        return false;
    }
}

// The exception code of a signal: the kind of fault where the signal tells it,
// else 0xE0000000 plus the signal number.
uint32_t ExceptionCode(int signal, int code)
{
    // Only SIGFPE looks at the si_code. A signal without a case keeps its number in the low bits:
    // SIGABRT, 6, gives 0xE0000006.
    switch (signal) {
    case SIGSEGV: case SIGBUS: return kAccessViolation;
    case SIGILL: return 0xC000001D;
    case SIGINT: return 0xC000013A;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    default:
        return 0xE0000000u | static_cast<uint32_t>(signal);
    }
}

long Ptrace(int request, pid_t tid, uintptr_t address, uintptr_t data)
{
    return ::ptrace(static_cast<__ptrace_request>(request), tid, reinterpret_cast<void*>(address),
                    reinterpret_cast<void*>(data));
}

// Waits for one status of `tid`.
int WaitFor(pid_t tid)
{
    int status = 0;
    // __WALL covers threads made by clone as well as ordinary children. A failure comes back as
    // -1, which IsGone counts as gone.
    while (::waitpid(tid, &status, __WALL) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// The test for a negative value is needed, since for -1 both WIFEXITED and WIFSIGNALED are false
// and a failed wait would pass for a stop.
bool IsGone(int status) { return status < 0 || WIFEXITED(status) || WIFSIGNALED(status); }

// PTRACE_POKEUSER addresses a register by its offset in struct user; with 8-byte longs, DR7 lies
// 56 bytes past u_debugreg.
uintptr_t DebugRegister(int index) { return offsetof(struct user, u_debugreg) + index * sizeof(long); }

} // namespace

// Called again after an exec, because descriptors opened earlier stay tied to the old address
// space.
bool PtraceTarget::OpenMemory()
{
    // Both show the memory of the program the process ran when they were opened.
    std::string folder = "/proc/" + std::to_string(m_pid);
    m_memFd.Reset(::open((folder + "/mem").c_str(), O_RDWR | O_CLOEXEC));
    m_mapsFd.Reset(::open((folder + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
    return (m_memFd.IsOpen() && m_mapsFd.IsOpen()) || HostFailure();
}

// Forks, and the child asks to be traced before it execs, so a successful exec stops it with
// SIGTRAP before its first instruction. A failed exec reaches _exit(127) instead, which the wait
// sees as gone and reports as ENOEXEC.
bool PtraceTarget::SpawnNow(ExecImage& image)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ExecImageNow(image);
        ::_exit(127);
    }
    if (pid < 0)
        return HostFailure();
    int status = WaitFor(pid);
    if (IsGone(status))
        return HostFailure(ENOEXEC);
    m_pid = pid;
    m_started = true;
    // EXITKILL is added for a program started here, so it dies with its tracer; SeizeNow leaves it
    // out because an attached process has a life of its own.
    Ptrace(PTRACE_SETOPTIONS, pid, 0, kTraceOptions | PTRACE_O_EXITKILL);
    Tracee& t = m_tracees[pid];
    t.tid = pid;
    t.id = AddThreadId();
    t.stopped = true;
    t.name = ThreadCommandName(pid, pid);
    // FetchRegs also serves as the test for 32-bit code. On failure the child is killed first,
    // since ReapAll waits until no child is left.
    if (!OpenMemory() || !FetchRegs(t)) {
        // Not a 32-bit program, or gone already.
        ::kill(pid, SIGKILL);
        ReapAll();
        return HostFailure(ENOEXEC);
    }
    AnnounceStart(false);
    return true;
}

// Takes over each thread of a running process. The process's own first thread must be among them,
// as its registers and id stand for the process in AnnounceStart; without it everything seized is
// let go again.
bool PtraceTarget::SeizeNow()
{
    // Threads may start while we seize; look again until no new one shows up.
    for (int round = 0; round < 10; ++round) {
        int added = 0;
        for (int tid : ProcessTasks(m_pid)) {
            if (FindTracee(tid) || Ptrace(PTRACE_SEIZE, tid, 0, kTraceOptions) != 0)
                continue;
            // PTRACE_SEIZE leaves the thread running, so it has to be interrupted and waited for
            // before its registers can be read.
            Ptrace(PTRACE_INTERRUPT, tid, 0, 0);
            if (IsGone(WaitFor(tid)))
                continue;
            Tracee& t = m_tracees[tid];
            t.tid = tid;
            t.id = AddThreadId();
            t.stopped = true;
            t.name = ThreadCommandName(m_pid, tid);
            ++added;
        }
        if (added == 0)
            break;
    }
    Tracee* leader = FindTracee(m_pid);
    if (!leader || !OpenMemory() || !FetchRegs(*leader)) {
        DetachAll();
        return HostFailure(EPERM);
    }
    AnnounceStart(true);
    return true;
}

// Queues the opening events in a fixed order: the process, its other threads when attached, the
// loaded modules and last the startup exception, which is the first stop. The callers have already
// fetched the leader's registers, so its EIP is valid here.
void PtraceTarget::AnnounceStart(bool attached)
{
    m_executable = ProcessExecutable(m_pid);
    DebugCreateProcessRecord process{};
    process.flat = 1;
    // base and size stay 0 if the executable is not found among the mapped files.
    for (const MappedFile& file : ReadMappedFiles(m_mapsFd.Get())) {
        if (file.path == m_executable) {
            process.base = file.base;
            process.size = file.size;
        }
    }
    process.module = AddModule(ModuleNameOfHost(m_executable));
    // Entered before CheckModules runs, so the executable is not announced a second time as a
    // loaded module.
    m_modules.push_back({m_executable, process.module});
    Tracee& leader = m_tracees[m_pid];
    process.thread = leader.id;
    process.eip = leader.regs.eip;
    process.cs = kFlatCode;
    PushEvent(DebugEvent::CreateProcess, leader.id, process);
    if (attached) {
        for (auto& [tid, t] : m_tracees) {
            if (tid == m_pid || !FetchRegs(t))
                continue;
            PushEvent(DebugEvent::CreateThread, t.id, DebugCreateThreadRecord{t.id, 0, t.regs.eip, kFlatCode});
        }
    }
    CheckModules();
    PushEvent(DebugEvent::Exception, leader.id, DebugExceptionRecord{kStartupException, 0, leader.regs.eip, kFlatCode});
    m_state = State::Stopped;
}

// The registers are read once per stop and kept until the thread runs again. The fetched copies
// let FlushRegs tell what was changed.
bool PtraceTarget::FetchRegs(Tracee& t)
{
    if (t.regsValid)
        return true;
    // A room larger than any register set shows by its length whether the
    // thread runs 32-bit code.
    uint8_t room[512];
    iovec regs{room, sizeof room};
    iovec fpu{&t.fpu, sizeof t.fpu};
    // The kernel sets iov_len to what it wrote: 17 registers of 4 bytes, 68 in all, for a 32-bit
    // thread, but 27 of 8 bytes, 216, for a 64-bit one, which is refused.
    if (Ptrace(PTRACE_GETREGSET, t.tid, NT_PRSTATUS, reinterpret_cast<uintptr_t>(&regs)) != 0
        || regs.iov_len != sizeof t.regs)
        return false;
    std::memcpy(&t.regs, room, sizeof t.regs);
    t.fetchedRegs = t.regs;
    // Missing floating-point state is not a failure; the thread then shows zeros.
    if (Ptrace(PTRACE_GETREGSET, t.tid, NT_PRFPREG, reinterpret_cast<uintptr_t>(&fpu)) != 0)
        t.fpu = I387Regs{};
    t.fetchedFpu = t.fpu;
    t.regsValid = true;
    t.regsDirty = false;
    return true;
}

// Writes back only the register sets that differ from the fetched copies. The result tells only
// about the general registers.
bool PtraceTarget::FlushRegs(Tracee& t)
{
    if (!t.regsDirty)
        return true;
    t.regsDirty = false;
    // Stepping is done through PTRACE_SINGLESTEP, so a trap flag set in the context must not reach
    // the thread.
    t.regs.eflags &= ~kTrapFlag;
    bool ok = true;
    if (std::memcmp(&t.regs, &t.fetchedRegs, sizeof t.regs) != 0) {
        iovec regs{&t.regs, sizeof t.regs};
        ok = Ptrace(PTRACE_SETREGSET, t.tid, NT_PRSTATUS, reinterpret_cast<uintptr_t>(&regs)) == 0;
        t.fetchedRegs = t.regs;
    }
    if (std::memcmp(&t.fpu, &t.fetchedFpu, sizeof t.fpu) != 0) {
        iovec fpu{&t.fpu, sizeof t.fpu};
        Ptrace(PTRACE_SETREGSET, t.tid, NT_PRFPREG, reinterpret_cast<uintptr_t>(&fpu));
        t.fetchedFpu = t.fpu;
    }
    return ok;
}

// Builds the DR7 value for the slots and loads it into a stopped thread. Slot i has its enable bit
// at 2*i and four bits for kind and length at 16+4*i. A 4-byte write watch in slot 1 has length
// code 3, so kind is 0xD and DR7 is 0xD00004. With withSlots false, DR7 is 0 and what was loaded
// is turned off.
void PtraceTarget::ApplySlots(Tracee& t, bool withSlots)
{
    uint32_t dr7 = 0;
    uint32_t address[4] = {};
    for (int i = 0; withSlots && i < 4; ++i) {
        const DebugSlot& slot = t.slots[i];
        if (!slot.enabled)
            continue;
        uint32_t kind = 0;
        if (slot.watch) {
            // The hardware codes for 1, 2, 8 and 4 bytes are 0, 1, 2 and 3. An execution break
            // keeps kind 0, as it must have length code 0.
            uint32_t length = slot.size == 1 ? 0 : slot.size == 2 ? 1 : slot.size == 8 ? 2 : 3;
            kind = 1 | length << 2;
        }
        dr7 |= 1u << (2 * i) | kind << (16 + 4 * i);
        address[i] = slot.offset;
    }
    // Addresses count only for enabled slots. An unchanged set costs no ptrace call, which matters
    // because this runs at each resume.
    bool same = dr7 == t.appliedDr7;
    for (int i = 0; same && i < 4; ++i)
        same = !(dr7 & (1u << (2 * i))) || address[i] == t.appliedAddress[i];
    if (same)
        return;
    // Switched off before the addresses change, so that no slot is armed with a mix of old and new
    // settings.
    if (t.appliedDr7 != 0)
        Ptrace(PTRACE_POKEUSER, t.tid, DebugRegister(7), 0);
    t.appliedDr7 = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(dr7 & (1u << (2 * i))))
            continue;
        // Clearing the slot's bits lets the remaining slots still be loaded. appliedDr7 then
        // differs from the wanted value, so the next call tries the refused slot again.
        if (Ptrace(PTRACE_POKEUSER, t.tid, DebugRegister(i), address[i]) != 0)
            dr7 &= ~(3u << (2 * i) | 0xFu << (16 + 4 * i)); // the host refused the address
        t.appliedAddress[i] = address[i];
    }
    if (dr7 != 0 && Ptrace(PTRACE_POKEUSER, t.tid, DebugRegister(7), dr7) == 0)
        t.appliedDr7 = dr7;
}

// Lets one stopped thread run. With an execution slot at 0x401000 and EIP there, the slots are
// taken off and the thread does a single step with internalStep set; OnTrap swallows that trap and
// calls back here, where EIP no longer matches, so the slots go on and the thread continues.
void PtraceTarget::ResumeThread(Tracee& t, bool step)
{
    bool stepOff = t.skipBreak;
    t.skipBreak = false;
    for (int i = 0; i < 4 && !stepOff; ++i) {
        const DebugSlot& slot = t.slots[i];
        stepOff = slot.enabled && !slot.watch && FetchRegs(t) && slot.offset == t.regs.eip;
    }
    FlushRegs(t);
    // An execution slot at EIP would fire at once: step off it without slots first.
    ApplySlots(t, !stepOff);
    // If the debugger asked for the step itself, the trap must be reported, so it does not count
    // as internal.
    t.internalStep = stepOff && !step;
    bool singleStep = step || stepOff;
    Ptrace(singleStep ? PTRACE_SINGLESTEP : PTRACE_CONT, t.tid, 0, static_cast<uintptr_t>(t.signal));
    // The signal has been delivered with this resume and must not be sent twice. The registers are
    // stale as soon as the thread runs.
    t.signal = 0;
    t.stopped = false;
    t.regsValid = false;
    // Remembered so that a stop handled internally can resume the thread in the same mode.
    t.lastStep = step;
    m_stoppedQuietly = false;
}

bool PtraceTarget::ResumeAll(uint32_t thread)
{
    if (m_state != State::Stopped)
        return HostFailure(EBUSY);
    Tracee* chosen = FindThread(thread);
    if (!chosen)
        return HostFailure(ESRCH);
    // Without valid registers nobody can have set the flag during this stop, so there is no step.
    bool step = chosen->regsValid && (chosen->regs.eflags & kTrapFlag) != 0;
    if (step) {
        // Taken out of the context once it is read: EFLAGS 0x346 becomes 0x246 and the step is
        // carried by the ptrace request.
        chosen->regs.eflags &= ~kTrapFlag;
        chosen->regsDirty = true;
    }
    // Set before the pending statuses are handled, since HandleStatus may resume this thread with
    // lastStep.
    chosen->lastStep = step;
    // A status taken while stopping the others is handled first, as if it
    // came now; it may be a stop of its own.
    m_state = State::Running;
    for (auto& [tid, t] : m_tracees) {
        if (t.pending < 0)
            continue;
        int status = t.pending;
        t.pending = -1;
        t.stopped = false;
        HandleStatus(tid, status);
        // The status was a stop or the end of the process. The other threads have not been
        // resumed, and statuses still pending wait for the next call.
        if (m_state != State::Running)
            return true;
    }
    // Threads that HandleStatus has already resumed are no longer marked stopped and are passed
    // over. Only the chosen thread steps.
    for (auto& [tid, t] : m_tracees)
        if (t.stopped)
            ResumeThread(t, t.id == thread && step);
    return true;
}

// Sorts one wait status into exit, ptrace event, our own SIGSTOP, trap or other signal. The event
// sits above bit 15: 0x3057F has event 3, a clone, and stop signal 5, SIGTRAP. Each branch either
// resumes the thread or leaves the debuggee stopped or ended.
void PtraceTarget::HandleStatus(pid_t tid, int status)
{
    Tracee* t = FindTracee(tid);
    // A new thread's first stop can arrive before its parent's clone event. It is kept in m_early
    // so that OnClone does not wait for a stop already taken.
    if (!t) {
        if (WIFSTOPPED(status))
            m_early[tid] = status;
        else
            m_early.erase(tid);
        return;
    }
    if (IsGone(status)) {
        OnExit(tid, status);
        return;
    }
    t->stopped = true;
    t->regsValid = false;
    int signal = WSTOPSIG(status);
    int event = status >> 16;
    if (event == PTRACE_EVENT_CLONE) {
        OnClone(*t);
    } else if (event == PTRACE_EVENT_EXEC) {
        OnExec(*t);
    } else if (event != 0) {
        ResumeThread(*t, t->lastStep);
    } else if (signal == SIGSTOP && t->stopSent) {
        t->stopSent = false;
        // A requested stop ends here with the debuggee stopped and no event queued. Without a
        // request, the SIGSTOP is left over from StopOthers, whose thread had stopped for another
        // reason first, and is dropped.
        if (m_attention) {
            StopOthers(t);
            m_attention = false;
            m_stoppedQuietly = true;
            m_state = State::Stopped;
        } else {
            ResumeThread(*t, t->lastStep);
        }
    } else if (signal == SIGTRAP) {
        OnTrap(*t);
    } else {
        OnSignal(*t, signal);
    }
}

// The si_code tells the traps apart: SI_KERNEL for int3, the TRAP codes for a step or debug
// register, and whatever else counts as an ordinary signal.
void PtraceTarget::OnTrap(Tracee& t)
{
    siginfo_t info{};
    Ptrace(PTRACE_GETSIGINFO, t.tid, 0, reinterpret_cast<uintptr_t>(&info));
    bool trace = info.si_code == TRAP_TRACE || info.si_code == TRAP_HWBKPT || info.si_code == TRAP_BRKPT;
    if (t.internalStep) {
        t.internalStep = false;
        // Only the expected trap is swallowed. If the stepped instruction was an int3, it falls
        // through and is reported.
        if (trace) {
            ResumeThread(t, false);
            return;
        }
    }
    if (!FetchRegs(t)) {
        ResumeThread(t, t.lastStep);
        return;
    }
    if (info.si_code == kSiKernel) {
        // int3 leaves EIP after the 0xCC; the stop shows the byte itself.
        t.regs.eip -= 1;
        // Marks the moved EIP for writing back. An int3 at 0x401000 leaves 0x401001, and both the
        // event and the thread now have 0x401000.
        t.regsDirty = true;
        ReportStop(t, DebugEvent::Exception, DebugExceptionRecord{kStartupException, 0, t.regs.eip, kFlatCode}, true);
    } else if (trace) {
        // Reading the module list is skipped after a requested step, which keeps stepping cheap;
        // the next stop of another kind catches up.
        ReportStop(t, DebugEvent::Trace, DebugTraceRecord{1}, !t.lastStep);
    } else {
        OnSignal(t, SIGTRAP);
    }
}

void PtraceTarget::OnSignal(Tracee& t, int signal)
{
    // The signal came in place of the step's trap. ResumeThread compares EIP with the slots again,
    // so a slot there is still stepped off.
    t.internalStep = false;
    if (IsQuietSignal(signal)) {
        t.signal = signal;
        ResumeThread(t, t.lastStep);
        return;
    }
    siginfo_t info{};
    Ptrace(PTRACE_GETSIGINFO, t.tid, 0, reinterpret_cast<uintptr_t>(&info));
    // Held until the next resume, which delivers it to the program.
    t.signal = signal;
    FetchRegs(t);
    ReportStop(t, DebugEvent::Exception,
               DebugExceptionRecord{ExceptionCode(signal, info.si_code), 0, t.regs.eip, kFlatCode}, true);
}

// The other threads are stopped before anything is queued, and module events go ahead of the stop,
// so a debugger knows a new module before it sees a stop inside it. m_attention is cleared because
// this stop also satisfies a request for one.
template <class Record>
void PtraceTarget::ReportStop(Tracee& t, DebugEvent code, const Record& record, bool checkModules)
{
    StopOthers(&t);
    if (checkModules)
        CheckModules();
    PushEvent(code, t.id, record);
    m_attention = false;
    m_state = State::Stopped;
}

// Signals all running threads first and then waits for each, so that they come to rest together
// rather than one after another. On return the threads still listed are stopped.
void PtraceTarget::StopOthers(const Tracee* except)
{
    // Ids are collected rather than references because OnExit removes entries from m_tracees
    // during the wait.
    std::vector<pid_t> waiting;
    for (auto& [tid, t] : m_tracees) {
        if (&t == except || t.stopped)
            continue;
        // One SIGSTOP at a time is enough; a second would cause another stop later. SYS_tgkill
        // aims at the single thread.
        if (!t.stopSent) {
            ::syscall(SYS_tgkill, m_pid, tid, SIGSTOP);
            t.stopSent = true;
        }
        waiting.push_back(tid);
    }
    for (pid_t tid : waiting) {
        int status = WaitFor(tid);
        Tracee* t = FindTracee(tid);
        if (!t)
            continue;
        if (IsGone(status)) {
            OnExit(tid, status);
            continue;
        }
        t->stopped = true;
        t->regsValid = false;
        // A different status is kept for ResumeAll. Our SIGSTOP is then still on its way, so
        // stopSent stays set and HandleStatus can recognise it later.
        if (WSTOPSIG(status) == SIGSTOP && (status >> 16) == 0)
            t->stopSent = false;
        else
            t->pending = status;
    }
}

// Registers the thread just created and lets both it and its parent run on. CreateThread is queued
// while the child is still stopped, so it precedes whatever the child does.
void PtraceTarget::OnClone(Tracee& t)
{
    unsigned long message = 0;
    Ptrace(PTRACE_GETEVENTMSG, t.tid, 0, reinterpret_cast<uintptr_t>(&message));
    auto child = static_cast<pid_t>(message);
    // erase returns 1 if the child's first stop was already seen, and the wait is skipped.
    // Otherwise it is taken now, and a child that died before it needs no announcement.
    if (!m_early.erase(child) && IsGone(WaitFor(child))) {
        ResumeThread(t, t.lastStep);
        return;
    }
    Tracee& c = m_tracees[child];
    c.tid = child;
    c.id = AddThreadId();
    c.stopped = true;
    c.name = ThreadCommandName(m_pid, child);
    FetchRegs(c);
    PushEvent(DebugEvent::CreateThread, c.id, DebugCreateThreadRecord{c.id, 0, c.regs.eip, kFlatCode});
    Tracee* parent = FindTracee(t.tid); // the map may have moved nothing, but look again
    // The child runs freely even when the parent is being stepped.
    ResumeThread(c, false);
    if (parent)
        ResumeThread(*parent, parent->lastStep);
}

// Unwinds the old program in events, then announces the modules of the new one. It is not a stop:
// the thread goes on in the mode it had.
void PtraceTarget::OnExec(Tracee& t)
{
    // Every other thread is gone; the program image is new.
    std::vector<pid_t> others;
    // Collected first, because RemoveTracee changes the map being walked.
    for (auto& [tid, other] : m_tracees)
        if (tid != t.tid)
            others.push_back(tid);
    for (pid_t tid : others) {
        PushEvent(DebugEvent::TerminateThread, m_tracees[tid].id, nullptr, 0);
        RemoveTracee(tid);
    }
    for (const TracedModule& module : m_modules)
        PushEvent(DebugEvent::FreeDll, t.id, DebugFreeDllRecord{module.handle});
    // With the list empty, CheckModules reports each mapped file as newly loaded, the new
    // executable included.
    m_modules.clear();
    for (DebugSlot& slot : t.slots)
        slot = DebugSlot();
    // The kernel drops a thread's debug registers on exec, so the record of what is loaded must be
    // reset with them.
    t.appliedDr7 = 0;
    t.name = ThreadCommandName(m_pid, t.tid);
    OpenMemory();
    m_executable = ProcessExecutable(m_pid);
    CheckModules();
    ResumeThread(t, t.lastStep);
}

// The end of an ordinary thread is just an event. The end of the process's first thread ends the
// debuggee: all tracees are dropped and a single TerminateProcess is queued, without separate
// events for the rest.
void PtraceTarget::OnExit(pid_t tid, int status)
{
    Tracee* t = FindTracee(tid);
    if (!t)
        return;
    if (tid != m_pid) {
        PushEvent(DebugEvent::TerminateThread, t->id, nullptr, 0);
        RemoveTracee(tid);
        return;
    }
    // Follows the shell's convention: exit(3) gives 3, death by SIGKILL, 9, gives 137.
    uint32_t code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Saved because t points into the map and is invalid once RemoveTracee has run.
    uint32_t id = t->id;
    std::vector<pid_t> all;
    for (auto& [other, tracee] : m_tracees)
        all.push_back(other);
    for (pid_t other : all)
        RemoveTracee(other);
    PushEvent(DebugEvent::TerminateProcess, id, DebugTerminateRecord{code});
    m_state = State::Ended;
}

// Compares the mapped files with the known modules by path, reporting the unloaded ones first and
// then the new ones. The events carry the first thread's id, since the mapping does not tell which
// thread loaded a file.
void PtraceTarget::CheckModules()
{
    std::vector<MappedFile> files = ReadMappedFiles(m_mapsFd.Get());
    uint32_t leader = m_tracees.count(m_pid) ? m_tracees[m_pid].id : 0;
    for (size_t i = 0; i < m_modules.size();) {
        bool mapped = false;
        for (const MappedFile& file : files)
            mapped = mapped || file.path == m_modules[i].path;
        if (mapped) {
            ++i;
            continue;
        }
        PushEvent(DebugEvent::FreeDll, leader, DebugFreeDllRecord{m_modules[i].handle});
        // i stays put, because the next module has moved into this place.
        m_modules.erase(m_modules.begin() + static_cast<long>(i));
    }
    for (const MappedFile& file : files) {
        bool known = false;
        for (const TracedModule& module : m_modules)
            known = known || module.path == file.path;
        if (known)
            continue;
        uint32_t handle = AddModule(ModuleNameOfHost(file.path));
        // Entered at once, so a path that appears twice in files is reported only once.
        m_modules.push_back({file.path, handle});
        PushEvent(DebugEvent::LoadDll, leader, DebugLoadDllRecord{1, handle, file.base, file.size, 0});
    }
}

// Collects children until waitpid fails because none is left. Plain stops are ignored and not
// resumed, so the debuggee must already be killed or ending, or this would block.
void PtraceTarget::ReapAll()
{
    for (;;) {
        int status = 0;
        // __WNOTHREAD limits the wait to children of the calling thread, so those of other threads
        // in this process are not taken from them.
        pid_t tid = ::waitpid(-1, &status, __WALL | __WNOTHREAD);
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (IsGone(status))
            OnExit(tid, status);
    }
    m_tracees.clear();
    m_state = State::Ended;
}

// Lets the program go on without a debugger. ptrace can detach only a stopped thread, so the
// caller must have stopped them first.
void PtraceTarget::DetachAll()
{
    for (auto& [tid, t] : m_tracees) {
        if (!t.stopped)
            continue;
        // A SIGSTOP of ours still on its way would stop the program after we let go.
        for (int tries = 0; tries < 10 && t.stopSent; ++tries) {
            Ptrace(PTRACE_CONT, tid, 0, 0);
            int status = WaitFor(tid);
            if (IsGone(status))
                break;
            if (WSTOPSIG(status) == SIGSTOP)
                t.stopSent = false;
        }
        // A debug register left armed would raise a SIGTRAP with no debugger there to take it,
        // which by default kills the program.
        ApplySlots(t, false);
        FlushRegs(t);
        Ptrace(PTRACE_DETACH, tid, 0, static_cast<uintptr_t>(t.pending < 0 ? t.signal : 0));
    }
    // Copied for the same reason as in OnExit: RemoveTracee alters the map.
    std::vector<pid_t> all;
    for (auto& [tid, t] : m_tracees)
        all.push_back(tid);
    for (pid_t tid : all)
        RemoveTracee(tid);
    m_state = State::Ended;
}
