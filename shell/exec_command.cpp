/*
 * Runs a program either detached, through one spawn call, or as a forked child that the shell
 * waits for. After the fork both processes go on from the same point: the child replaces itself
 * with the program, while the parent loops until the child has ended and then makes its exit code
 * the result.
 */
#include "shell/exec_command.h"

#include "kernel/processes.h"
#include "kernel/time.h"
#include "kernel/waits.h"
#include "lib/path_name.h"

namespace {

// Pause between checks when no wait object can be had.
constexpr uint32_t kPollMs = 10;

} // namespace

TExecCommand::TExecCommand(TSession* session, const char* path, const char* text, int detach)
    : TCommand(session, text), m_detach(detach), m_path(path)
{
}

int TExecCommand::Execute(char* text)
{
    if (m_detach) {
        TPathName directory;
        return SpawnProgram(m_path.GetData(), text, directory.GetData()) ? 0 : -1;
    }
    const char* argv[] = {m_path.GetData(), text, nullptr};
    uint16_t process = 0;
    if (!ForkProcess(process))
        return -1;
    if (process == 0) {
        RtExec(m_path.GetData(), argv);
        // Reached only when the exec failed; without it the child would run on as a second shell.
        RtExit(-1);
    }
    // The wait id is this command (0 would mean that nothing fired).
    uint16_t wait = 0;
    bool haveWait = CreateWait(wait) && AddProcessToWait(wait, process, reinterpret_cast<uintptr_t>(this));
    // The process state decides, not the wait, so an early wake-up or a failed wait only leads to
    // another check.
    while (IsProcessRunning(process)) {
        uintptr_t id = 0;
        if (!haveWait || !WaitForever(wait, id))
            SleepMilliseconds(kPollMs);
    }
    if (wait)
        CloseWait(wait);
    uint16_t code = 0;
    if (!GetProcessExitCode(process, code))
        return -1;
    // The code is read as signed: 0xFFFF comes back as -1.
    return static_cast<int16_t>(code);
}
