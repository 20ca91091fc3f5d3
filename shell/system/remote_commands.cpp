#include "shell/system/remote_commands.h"

#include "kernel/network_model.h"

// The kernel's answer is not looked at: the request is all these commands do.
int TDebugCommand::RunOnHost(uint32_t ip)
{
    StartRemoteDebug(ip);
    return 0;
}

int TRemoteCommand::RunOnHost(uint32_t ip)
{
    StartRemoteDesktop(ip);
    return 0;
}
