#pragma once
#include <cstdarg>
#include <cstddef>

// The run-time's descriptor services, used by the programs in place of the
// host's: files are opened by Vorn path (drive letter, '\' or '/'; nothing
// leads out of the drive, not even a symbolic link), and what is written to
// descriptors 1 and 2 while they are the console goes through the console's
// model (wrap at column 80, code page 437 glyphs).
//
// Descriptors 0, 1 and 2 are the process's own; the shell redirects them with
// RtDup and RtDup2. Results follow the C library: -1 on failure.

enum RtOpenFlags : int {
    RtReadOnly = 0x0,
    RtWriteOnly = 0x1,
    RtReadWrite = 0x2,
    RtCreate = 0x10,   // create the file when it does not exist
    RtTruncate = 0x20, // cut an existing file to 0 bytes
    RtAppend = 0x40,   // every write goes to the end
};

// Opens the file at `vornPath` with RtOpenFlags; the new descriptor, or -1.
int RtOpen(const char* vornPath, int flags);
// Bytes read (0 at the end), or -1 (also for Ctrl-C while the program
// catches it, kernel/console_break.h).
long RtRead(int fd, void* buffer, size_t size);
// Bytes written (all of them), or -1.
long RtWrite(int fd, const void* data, size_t size);
int RtClose(int fd);
// A new descriptor for the same file, or -1.
int RtDup(int fd);
// Makes `target` a copy of `fd` (closing what `target` was); `target`, or -1.
int RtDup2(int fd, int target);
// True when `fd` is a terminal (isatty).
bool RtIsTerminal(int fd);

// Hosted addition: what is written to descriptor 1 while RtDup2 has made it
// a regular file is kept and written in large blocks. It goes out when it
// grows large, before any descriptor is read, written elsewhere, duplicated or
// closed, before the console or keyboard is used, before a child program
// starts and at exit.
void FlushRuntimeOutput();

// Formatted output (printf conventions); the number of bytes written, or -1.
int RtPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));       // descriptor 1
int RtErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // descriptor 2
int RtFdPrintf(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
int RtVFdPrintf(int fd, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
