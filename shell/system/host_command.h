#pragma once
#include <cstdint>

#include "shell/command.h"

// The base of the commands that take one host, an address or a name
// (DEBUG, REMOTE, PING, SYNCTIME): Execute reads it and hands the address
// to RunOnHost. A missing or second argument is a missing parameter (1);
// an address that does not read and a name the kernel does not know have
// their messages (0); the address 0 ends the command with 1.
class THostCommand : public TCommand {
public:
    using TCommand::TCommand;
    int Execute(char* text) final;

protected:
    // The command's own step for the address (never 0).
    virtual int RunOnHost(uint32_t ip) = 0;
    // The message formatted with the address's four octets, lowest byte first.
    void WriteAddressMessage(TMessage message, uint32_t ip);
};
