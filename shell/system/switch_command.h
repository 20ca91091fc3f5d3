#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// SWITCH n: brings the console of function key n to the screen.
class TSwitchCommand : public TCommand {
public:
    TSwitchCommand(TSession* session, const char* text) : TCommand(session, text, kSwitchHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
};

using TSwitchFactory = TBuiltInFactory<TSwitchCommand, "SWITCH">;
