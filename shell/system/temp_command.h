#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// TEMP: the processor's temperature in degrees with one decimal. It scans no
// options, so "TEMP /?" shows the temperature too.
class TTempCommand : public TCommand {
public:
    TTempCommand(TSession* session, const char* text) : TCommand(session, text, kTempHelp) {}
    int Execute(char* text) override;
};

using TTempFactory = TBuiltInFactory<TTempCommand, "TEMP">;
