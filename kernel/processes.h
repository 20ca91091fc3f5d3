#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Processes: a program on a Vorn path (".com", ".exe") is a host executable,
// an ELF binary or a '#!' script. Children start by fork and exec as on Vorn;
// argv[0] is the program path, the argument text is split into words, and the
// child runs in the current Vorn directory with the environment store.
//
// While a child of ForkProcess runs, the calling process ignores SIGINT and
// SIGQUIT (the child has the default actions, so Ctrl-C stops the child) and
// the terminal has its own modes back.

// Duplicates the calling process: the child gets process 0, the parent the
// child's handle.
bool ForkProcess(uint16_t& process);
// Starts the program detached, in a new session with standard input from
// /dev/null, in `startDirectory` (a Vorn path), and does not wait for it.
// Fails when the program cannot be started.
bool StartProgram(const char* path, const char* arguments, const char* startDirectory);
// The process joins the wait; it is ready once it has ended.
bool AddProcessToWait(uint16_t wait, uint16_t process, uintptr_t id);
// Succeeds while the process runs.
bool IsProcessRunning(uint16_t process);
// The exit code of an ended process: its exit status, 128 plus the number of
// the signal that ended it, or 0xFFFF when its program could not be started.
// Fails while it runs. Since no service closes a process handle, the handle
// is freed once the exit code has been read.
bool GetProcessExitCode(uint16_t process, uint16_t& exitCode);

// The run-time's program start.
// Starts a program detached (StartProgram).
bool SpawnProgram(const char* path, const char* arguments, const char* startDirectory);
// Replaces the calling process by the program at `path` (a Vorn path).
// `argv` ends with a null element; argv[0] is passed on unchanged, every
// further element is split into words. Returns only when the exec failed;
// the parent then reads exit code 0xFFFF for the child.
void RtExec(const char* path, const char* const* argv);
// Ends the calling process at once with `code`.
[[noreturn]] void RtExit(int code);

// Internal to kernel/: a program's exec, prepared before a fork so that the
// child only calls chdir and execve.
struct ExecImage {
    std::string hostPath;
    std::string hostDirectory;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // Builds argv and envp (the environment store) from the strings.
    void Seal();
};
// The image of a program (a Vorn path) with its argument text, run in
// `startDirectory` (a Vorn path; empty: the host's current one). False with
// the host error recorded when a path does not resolve.
bool PrepareExecImage(const char* path, const char* arguments, const char* startDirectory, ExecImage& image);
// Changes to the directory and execs; returns only on failure.
void ExecImageNow(ExecImage& image);
