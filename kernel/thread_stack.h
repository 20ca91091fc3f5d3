#pragma once
#include <cstdint>

// Internal to kernel/: the stack a thread gets for a requested size: rounded
// up to a multiple of 4096 bytes and raised to the host's minimum (more under
// sanitizers).
uint32_t ThreadStackSize(uint32_t requested);
