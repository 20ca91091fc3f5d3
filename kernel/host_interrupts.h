#pragma once
// Internal to kernel/: the host's interrupt lines. Linux numbers its
// interrupts itself; /sys/kernel/irq/N tells the line of the interrupt
// controller behind number N (chip "IO-APIC", hwirq 4, type "edge").
#include "kernel/hardware_source.h"

#include <cstdint>

struct THostInterrupt {
    uint64_t line = 0;
    bool edge = false;
};

// The line behind Linux interrupt `number`; the number itself (level
// triggered) when the host does not tell.
THostInterrupt FindHostInterrupt(const THardwareSource& source, uint64_t number);
