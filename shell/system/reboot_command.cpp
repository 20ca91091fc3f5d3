/*
 * Restarts the machine through the kernel once the option scan succeeds.
 */
#include "shell/system/reboot_command.h"

#include "kernel/reboot.h"

int TRebootCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    RebootSystem();
    return 0;
}
