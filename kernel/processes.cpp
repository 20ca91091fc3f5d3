#include "kernel/processes.h"
#include "kernel/runtime_io.h"

#include "kernel/child_environment.h"
#include "kernel/handle_lookup.h"
#include "kernel/host_fd.h"
#include "kernel/keyboard_handover.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"
#include "kernel/wait_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// --- Foreground children ------------------------------------------------
// While at least one child of ForkProcess runs, SIGINT and SIGQUIT are
// ignored and the keyboard leaves the terminal to the child.

std::mutex g_foregroundMutex;
int g_foreground = 0;
struct sigaction g_savedInt;
struct sigaction g_savedQuit;

void BeginForeground()
{
    std::lock_guard<std::mutex> lock(g_foregroundMutex);
    if (g_foreground++ > 0)
        return;
    SuspendKeyboardForChild();
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &g_savedInt);
    ::sigaction(SIGQUIT, &ignore, &g_savedQuit);
}

void EndForeground()
{
    std::lock_guard<std::mutex> lock(g_foregroundMutex);
    if (g_foreground == 0 || --g_foreground > 0)
        return;
    ::sigaction(SIGINT, &g_savedInt, nullptr);
    ::sigaction(SIGQUIT, &g_savedQuit, nullptr);
    ResumeKeyboardAfterChild();
}

// In a child before exec: every signal gets its default action and none is
// blocked, whatever the parent had set.
void ResetSignalsForExec()
{
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Write end of the pipe on which a forked child reports a failed exec; the
// pipe closes on a successful exec, so the parent reads nothing then.
int g_execReportFd = -1;

void ReportExecFailure()
{
    if (g_execReportFd >= 0) {
        char failed = 1;
        while (::write(g_execReportFd, &failed, 1) < 0 && errno == EINTR) {
        }
    }
}

// True when a byte came on the report pipe before it closed.
bool ReadExecFailure(int fd)
{
    char byte;
    ssize_t n;
    do
        n = ::read(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// --- Process objects ------------------------------------------------------

class Process : public WaitSource {
public:
    Process(pid_t pid, HostFd reportFd)
        : m_pid(pid), m_pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))), m_reportFd(std::move(reportFd))
    {
        if (m_pidFd.IsOpen())
            ::fcntl(m_pidFd.Get(), F_SETFD, FD_CLOEXEC);
    }
    ~Process() override
    {
        if (!m_ended)
            EndForeground();
    }

    int WaitDescriptor() const override { return m_pidFd.Get(); }
    // Without a process descriptor the wait looks again now and then.
    int WaitPauseMs() const override { return m_pidFd.IsOpen() ? -1 : 10; }
    bool IsWaitReady() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return true;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
               && info.si_pid != 0;
    }

    // Collects the exit status once the process has ended; true when it has.
    bool Reap()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return true;
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(m_pid, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return false;
        m_ended = true;
        if (got < 0)
            m_exitCode = 0xFFFF; // not our child any more: nothing to report
        else if (ReadExecFailure(m_reportFd.Get()))
            m_exitCode = 0xFFFF;
        else if (WIFSIGNALED(status))
            m_exitCode = static_cast<uint16_t>(128 + WTERMSIG(status));
        else
            m_exitCode = static_cast<uint16_t>(WEXITSTATUS(status));
        EndForeground();
        return true;
    }

    uint16_t ExitCode() const { return m_exitCode; }

private:
    std::mutex m_mutex;
    pid_t m_pid;
    HostFd m_pidFd;
    HostFd m_reportFd;
    bool m_ended = false;
    uint16_t m_exitCode = 0;
};

bool FindProcess(uint16_t process, std::shared_ptr<Process>& object)
{
    return LookupHandle(process, HandleType::kProcess, object);
}

// The host directory of the current Vorn directory: the empty path is the
// current directory of the current drive.
bool CurrentHostDirectory(std::string& hostDirectory)
{
    return ResolveHostPath("", hostDirectory);
}

// A pipe on which a forked child reports a failed exec: both ends close on
// exec. False with the host error recorded.
bool OpenReportPipe(HostFd& readEnd, HostFd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return HostFailure();
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
    return true;
}

// The words of an argument text. Blanks (space, tab) separate words; double
// quotes group and are removed ("" gives an empty word).
std::vector<std::string> SplitProgramArguments(const char* text)
{
    std::vector<std::string> words;
    const char* p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string word;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"')
                quoted = !quoted;
            else
                word += *p;
        }
        words.push_back(word);
    }
    return words;
}

} // namespace

void ExecImage::Seal()
{
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    environment = EnvironmentForChild();
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
}

bool PrepareExecImage(const char* path, const char* arguments, const char* startDirectory, ExecImage& image)
{
    if (!path)
        return HostFailure(EINVAL);
    if (!ResolveHostPath(path, image.hostPath))
        return false;
    if (startDirectory && *startDirectory && !ResolveHostPath(startDirectory, image.hostDirectory))
        return false;
    image.arguments.push_back(path);
    for (auto& word : SplitProgramArguments(arguments))
        image.arguments.push_back(word);
    image.Seal();
    return true;
}

void ExecImageNow(ExecImage& image)
{
    if (!image.hostDirectory.empty() && ::chdir(image.hostDirectory.c_str()) != 0)
        return;
    ResetSignalsForExec();
    ::execve(image.hostPath.c_str(), image.argv.data(), image.envp.data());
}

bool ForkProcess(uint16_t& process)
{
    process = 0;
    if (ServiceFails(Gate::ForkProcess))
        return false;
    HostFd reportRead;
    HostFd reportWrite;
    if (!OpenReportPipe(reportRead, reportWrite))
        return false;
    BeginForeground();
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        EndForeground();
        return HostFailure(error);
    }
    if (pid == 0) {
        reportRead.Reset();
        g_execReportFd = reportWrite.Release();
        return true;
    }
    reportWrite.Reset();
    auto object = std::make_shared<Process>(pid, std::move(reportRead));
    if (!StoreHandle(HandleType::kProcess, object, process)) {
        // No handle to give: the child must not run unwatched.
        ::kill(pid, SIGKILL);
        while (!object->Reap())
            ::usleep(1000);
        return HostFailure(EMFILE);
    }
    return true;
}

void RtExec(const char* path, const char* const* argv)
{
    TraceHostedCall("RtExec");
    ExecImage image;
    if (!path || !argv || !argv[0] || !ResolveHostPath(path, image.hostPath)
        || !CurrentHostDirectory(image.hostDirectory)) {
        ReportExecFailure();
        return;
    }
    image.arguments.push_back(argv[0]);
    for (int i = 1; argv[i]; ++i)
        for (auto& word : SplitProgramArguments(argv[i]))
            image.arguments.push_back(word);
    image.Seal();
    ExecImageNow(image);
    ReportExecFailure();
}

void RtExit(int code)
{
    FlushRuntimeOutput();
    ::_exit(code);
}

bool StartProgram(const char* path, const char* arguments, const char* startDirectory)
{
    if (ServiceFails(Gate::StartProgram))
        return false;
    ExecImage image;
    if (!PrepareExecImage(path, arguments, startDirectory, image))
        return false;

    HostFd reportRead;
    HostFd reportWrite;
    if (!OpenReportPipe(reportRead, reportWrite))
        return false;
    pid_t pid = ::fork();
    if (pid == 0) {
        // A new session, then a second fork, so that the program is no
        // session leader and nobody has to collect its exit status.
        reportRead.Reset();
        ::setsid();
        pid_t program = ::fork();
        if (program != 0)
            ::_exit(program < 0 ? 1 : 0);
        g_execReportFd = reportWrite.Get();
        int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd < 0 || ::dup2(nullFd, 0) < 0) {
            ReportExecFailure();
            ::_exit(127);
        }
        ExecImageNow(image);
        ReportExecFailure();
        ::_exit(127);
    }
    reportWrite.Reset();
    if (pid < 0)
        return HostFailure();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool failed = ReadExecFailure(reportRead.Get()) || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return !failed || HostFailure(ENOEXEC);
}

bool SpawnProgram(const char* path, const char* arguments, const char* startDirectory)
{
    return StartProgram(path, arguments, startDirectory);
}

bool AddProcessToWait(uint16_t wait, uint16_t process, uintptr_t id)
{
    if (ServiceFails(Gate::AddProcessToWait))
        return false;
    std::shared_ptr<Process> object;
    return FindProcess(process, object) && JoinWait(wait, id, object);
}

bool IsProcessRunning(uint16_t process)
{
    if (ServiceFails(Gate::IsProcessRunning))
        return false;
    std::shared_ptr<Process> object;
    if (!FindProcess(process, object))
        return false;
    return !object->Reap() || HostFailure(ESRCH);
}

bool GetProcessExitCode(uint16_t process, uint16_t& exitCode)
{
    exitCode = 0;
    if (ServiceFails(Gate::GetProcessExitCode))
        return false;
    std::shared_ptr<Process> object;
    if (!FindProcess(process, object))
        return false;
    if (!object->Reap())
        return HostFailure(EAGAIN);
    exitCode = object->ExitCode();
    FreeHandle(process, HandleType::kProcess);
    return true;
}
