#include "kernel/console_break.h"
#include "shell/registry.h"
#include "shell/session.h"

// The shell: the registry of the built-in commands, then the first session,
// which lives until the process ends (it stays reachable for the whole run
// and is never deleted). Ctrl-C stops the running command, not the shell.
int main(int, char**)
{
    CatchConsoleBreak();
    CreateRegistry();
    static TSession* session = new TSession;
    session->Run();
    return 0;
}
