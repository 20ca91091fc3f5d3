#pragma once
#include "lib/string.h"
#include "shell/command.h"

// An external program found by the program search: run as a child process
// whose exit code is the result, or started detached.
class TExecCommand : public TCommand {
public:
    TExecCommand(TSession* session, const char* path, const char* text, int detach);
    // The child's exit code; 0 or -1 for a detached start.
    int Execute(char* text) override;

private:
    int m_detach;
    TString m_path;
};
