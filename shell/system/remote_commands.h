#pragma once
#include "shell/command_factory.h"
#include "shell/system/host_command.h"

// DEBUG and REMOTE: ask the kernel to start remote debugging or a remote
// desktop session towards a host.
class TDebugCommand : public THostCommand {
public:
    TDebugCommand(TSession* session, const char* text) : THostCommand(session, text, kDebugHelp) {}

protected:
    int RunOnHost(uint32_t ip) override;
};

class TRemoteCommand : public THostCommand {
public:
    TRemoteCommand(TSession* session, const char* text) : THostCommand(session, text, kRemoteHelp) {}

protected:
    int RunOnHost(uint32_t ip) override;
};

using TDebugFactory = TBuiltInFactory<TDebugCommand, "DEBUG">;
using TRemoteFactory = TBuiltInFactory<TRemoteCommand, "REMOTE">;
