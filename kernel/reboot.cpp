#include "kernel/reboot.h"

#include "kernel/console.h"
#include "kernel/runtime_io.h"
#include "kernel/service_call.h"

#include <cstdlib>

bool RebootSystem()
{
    if (ServiceFails(Gate::RebootSystem))
        return false;
    FlushRuntimeOutput();
    WriteConsoleString("The machine restarts.\r\n");
    // The exit handlers give the terminal back as it was found.
    std::exit(0);
}
