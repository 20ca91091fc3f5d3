#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// COM: one line per serial port saying what stands behind it. The argument
// text is not looked at.
class TComCommand : public TCommand {
public:
    TComCommand(TSession* session, const char* text) : TCommand(session, text, kComHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
};

using TComFactory = TBuiltInFactory<TComCommand, "COM">;
