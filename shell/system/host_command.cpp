/*
 * Turns the command line into one resolved address and passes it to the derived command, whose
 * return value becomes the result. Each failed step returns early, so RunOnHost runs only with a
 * nonzero address.
 */
#include "shell/system/host_command.h"

#include "shell/system/host_argument.h"

int THostCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() != 1) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    uint32_t ip = 0;
    switch (ReadHostArgument(GetFirstArgument()->GetText(), ip)) {
    case THostArgument::kInvalidAddress:
        WriteMessage(kInvalidIpAddress);
        return 0;
    case THostArgument::kUnknownHost:
        WriteMessage(kHostNameNotFound);
        return 0;
    case THostArgument::kAddress:
        break;
    }
    return ip == 0 ? 1 : RunOnHost(ip);
}

void THostCommand::WriteAddressMessage(TMessage message, uint32_t ip)
{
    WriteMessage(message, static_cast<int>(ip & 0xFF), static_cast<int>(ip >> 8 & 0xFF),
                 static_cast<int>(ip >> 16 & 0xFF), static_cast<int>(ip >> 24));
}
