#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// INFO: the system's resources in one report: the usable ranges of the
// physical memory map, paging, free memory, the processor, the timer and the
// processor's feature flags. It takes no options.
class TInfoCommand : public TCommand {
public:
    TInfoCommand(TSession* session, const char* text) : TCommand(session, text, kInfoHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
};

using TInfoFactory = TBuiltInFactory<TInfoCommand, "INFO">;
