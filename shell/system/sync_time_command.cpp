/*
 * Sets the clock over NTP from the given address, reporting a failure with that address.
 */
#include "shell/system/sync_time_command.h"

#include "kernel/time_sync.h"

int TSyncTimeCommand::RunOnHost(uint32_t ip)
{
    if (SyncNtpTime(ip))
        return 0;
    WriteAddressMessage(kSyncTimeFailed, ip);
    return 1;
}
