#pragma once
#include "shell/command_factory.h"
#include "shell/system/host_command.h"

// SYNCTIME: sets the clock from a time server.
class TSyncTimeCommand : public THostCommand {
public:
    TSyncTimeCommand(TSession* session, const char* text) : THostCommand(session, text, kSyncTimeHelp) {}

protected:
    int RunOnHost(uint32_t ip) override;
};

using TSyncTimeFactory = TBuiltInFactory<TSyncTimeCommand, "SYNCTIME">;
