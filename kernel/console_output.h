#pragma once
#include <cstddef>

// Internal to kernel/: the run-time's writes to descriptors 1 and 2, which go
// through the console's model (kernel/console.h) while they are the console.

// True when descriptor `fd` is the console (the file descriptor 1 was when the
// program started, usually the terminal). The answer for descriptors 1 and 2
// is kept until ForgetStandardDescriptor.
bool IsConsoleDescriptor(int fd);
// Drops what is known of descriptor `fd` (1 or 2; others are ignored); called
// when it is duplicated onto, closed or reopened.
void ForgetStandardDescriptor(int fd);
// Writes to descriptor `fd`, through the model when it is the console.
// False when the host write failed.
bool WriteThroughConsole(int fd, const void* data, size_t size);
