#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// SYSINFO: one line per object of a system image: of the image file named by
// the first argument, or without one of the running system's images. It has
// no options: any option ends it.
class TSysinfoCommand : public TCommand {
public:
    TSysinfoCommand(TSession* session, const char* text) : TCommand(session, text, kSysinfoHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
};

using TSysinfoFactory = TBuiltInFactory<TSysinfoCommand, "SYSINFO">;
