#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// EXIT: never run itself; a line that starts with it ends a nested session,
// a batch file or a one-line run, and the shell at the first prompt.
class TExitCommand : public TCommand {
public:
    TExitCommand(TSession* session, const char* text) : TCommand(session, text, kExitHelp) {}
    int IsExit() override;
    int Execute(char* text) override;
};

using TExitFactory = TBuiltInFactory<TExitCommand, "EXIT">;
