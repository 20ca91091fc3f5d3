#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// DHCP lists the kernel's DHCP entries, NET the ids of its network cards.
// Neither reads its argument text ("/?" included).
class TDhcpCommand : public TCommand {
public:
    TDhcpCommand(TSession* session, const char* text) : TCommand(session, text, kDhcpHelp) {}
    int Execute(char* text) override;
};

class TNetCommand : public TCommand {
public:
    TNetCommand(TSession* session, const char* text) : TCommand(session, text, kNetHelp) {}
    int Execute(char* text) override;
};

using TDhcpFactory = TBuiltInFactory<TDhcpCommand, "DHCP">;
using TNetFactory = TBuiltInFactory<TNetCommand, "NET">;
