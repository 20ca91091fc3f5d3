#include "shell/system/ping_command.h"

#include "kernel/console_break.h"
#include "kernel/ping.h"
#include "kernel/service.h"

int TPingCommand::RunOnHost(uint32_t ip)
{
    WriteAddressMessage(kPingingNode, ip);
    // A host that lets no program send echo requests would give ten time-outs.
    if (!CanPingHosts()) {
        WriteMessage(kPingNotAllowed, LastHostError());
        return 1;
    }
    // Ctrl-C ends the requests after the one under way.
    for (int request = 0; request < kRequests && !ConsoleBreakPending(); ++request)
        WriteMessage(PingHost(ip, kTimeoutMs) ? kPingOk : kPingTimeout);
    return 0;
}
