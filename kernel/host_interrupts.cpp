/*
 * Looks up a Linux interrupt in /sys/kernel/irq and replaces its number by the controller's line
 * where the chip is an IO-APIC or XT-PIC.
 */
#include "kernel/host_interrupts.h"

#include "kernel/host_files.h"

THostInterrupt FindHostInterrupt(const THardwareSource& source, uint64_t number)
{
    THostInterrupt found;
    found.line = number;
    std::string folder = source.HostPath("/sys/kernel/irq/") + std::to_string(number);
    std::string chip = ReadHostLine(folder + "/chip_name");
    int64_t line = 0;
    found.edge = ReadHostLine(folder + "/type") == "edge";
    // Other chips keep the Linux number, though `edge` still follows their type file.
    if ((chip.find("IO-APIC") != std::string::npos || chip.find("XT-PIC") != std::string::npos)
        && ReadHostNumber(folder + "/hwirq", line) && line >= 0)
        found.line = static_cast<uint64_t>(line);
    return found;
}
