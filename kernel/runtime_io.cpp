#include "kernel/runtime_io.h"

#include "kernel/console.h"
#include "kernel/drives.h"
#include "kernel/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int RtOpen(const char* vornPath, int flags)
{
    HostPath path;
    if (!vornPath || !ResolveVornPath(vornPath, path))
        return -1;
    int mode = flags & RtReadWrite ? O_RDWR : flags & RtWriteOnly ? O_WRONLY : O_RDONLY;
    if (flags & RtCreate)
        mode |= O_CREAT;
    if (flags & RtTruncate)
        mode |= O_TRUNC;
    if (flags & RtAppend)
        mode |= O_APPEND;
    // Opened beneath the drive root, so that no link leads out of the drive.
    int fd;
    do
        fd = OpenBeneath(path, mode | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

long RtRead(int fd, void* buffer, size_t size)
{
    bool dropLineFeed = PrepareInputRead(fd);
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0 && dropLineFeed && *static_cast<char*>(buffer) == '\n') {
            // The LF of a CR LF whose CR the keyboard took as Enter.
            dropLineFeed = false;
            if (--n == 0)
                continue;
            std::char_traits<char>::move(static_cast<char*>(buffer), static_cast<char*>(buffer) + 1, n);
        }
        return n;
    }
}

long RtWrite(int fd, const void* data, size_t size)
{
    if (fd == 1 || fd == 2)
        return WriteThroughConsole(fd, data, size) ? static_cast<long>(size) : -1;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return static_cast<long>(size);
}

int RtClose(int fd)
{
    return ::close(fd);
}

int RtDup(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int RtDup2(int fd, int target)
{
    int rc;
    do
        rc = ::dup2(fd, target);
    while (rc < 0 && errno == EINTR);
    return rc;
}

bool RtIsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

int RtVFdPrintf(int fd, const char* format, va_list args)
{
    char small[512];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return -1;
    }
    long written;
    if (static_cast<size_t>(length) < sizeof small) {
        written = RtWrite(fd, small, static_cast<size_t>(length));
    } else {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        written = RtWrite(fd, text.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return written < 0 ? -1 : length;
}

int RtFdPrintf(int fd, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = RtVFdPrintf(fd, format, args);
    va_end(args);
    return n;
}

int RtPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = RtVFdPrintf(1, format, args);
    va_end(args);
    return n;
}

int RtErrorPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = RtVFdPrintf(2, format, args);
    va_end(args);
    return n;
}
