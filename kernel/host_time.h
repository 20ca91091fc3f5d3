#pragma once
#include <cstdint>
#include <string>

// Internal to kernel/: the kernel's time values as the other areas need them.

// A calendar text "YYYY-MM-DD[ HH:MM[:SS]]", as the machine key `clock` and
// the hardware fixture write it, as a kernel time value; false for anything
// else.
bool ParseCalendarText(const std::string& text, uint64_t& time);

// What GetSystemTime gives, read without a service call (waits read it on
// every round).
uint64_t SystemTimeNow();

// Host time (seconds and nanoseconds since 1970, UTC) as a kernel time value in
// local time, and back. File times use these.
uint64_t HostToKernelTime(int64_t seconds, int64_t nanoseconds);
void KernelToHostTime(uint64_t time, int64_t& seconds, int64_t& nanoseconds);
