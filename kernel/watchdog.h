#pragma once
#include <cstdint>

// The calling thread's watchdog: armed, re-armed and disarmed by the thread
// that serves a connection. The hosted kernel only keeps the deadline;
// nothing happens when it passes.
bool StartWatchdog(uint32_t milliseconds);
bool KickWatchdog();
bool StopWatchdog();
