#pragma once
#include <cstdint>

// Internal to kernel/: how sleeps and reads give way to Ctrl-C while the
// program catches it (kernel/console_break.h).

// True when the program catches Ctrl-C.
bool CatchesConsoleBreak();
// Waits until the monotonic clock (nanoseconds) reaches `deadline`, or, with
// `fd` not -1, until `fd` is readable. False, with EINTR recorded, when Ctrl-C
// came first or had come already; at once true when the program does not
// catch Ctrl-C.
bool WaitUnlessBreak(int fd, uint64_t deadline);
