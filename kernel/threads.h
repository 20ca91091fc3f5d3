#pragma once
#include <cstdint>

// The run-time's thread start. The new thread runs `entry(argument)`; the call
// returns once the thread runs. `name` (may be null) names the host thread,
// `priority` is kept for the kernel's thread listing only.
using ThreadEntry = void (*)(void* argument);
bool BeginThread(ThreadEntry entry, void* argument, const char* name, int priority, uint32_t stackSize);
