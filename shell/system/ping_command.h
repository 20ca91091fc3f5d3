#pragma once
#include "shell/command_factory.h"
#include "shell/system/host_command.h"

// PING: ten echo requests to a host, one after the other, each reported.
class TPingCommand : public THostCommand {
public:
    static constexpr int kRequests = 10;
    static constexpr uint32_t kTimeoutMs = 2000;

    TPingCommand(TSession* session, const char* text) : THostCommand(session, text, kPingHelp) {}

protected:
    int RunOnHost(uint32_t ip) override;
};

using TPingFactory = TBuiltInFactory<TPingCommand, "PING">;
