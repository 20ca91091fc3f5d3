#include "kernel/runtime_io.h"

#include "kernel/console_break_wait.h"
#include "kernel/console_output.h"
#include "kernel/file_attributes.h"
#include "kernel/host_fd.h"
#include "kernel/keyboard_handover.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

namespace {

// Output to descriptor 1 is gathered while it is redirected to a regular
// file (nobody waits to read it there) and written in large blocks;
// FlushRuntimeOutput says when it must be out.
constexpr size_t kFlushSize = 64 * 1024;

std::mutex g_outputMutex;
std::string g_pending;                 // bytes for descriptor 1 not written yet
bool g_buffering = false;              // descriptor 1 is a file that RtDup2 put there
std::atomic<bool> g_anyPending{false}; // lets the flush skip the lock when nothing waits
bool g_flushAtExit = false;

// Caller holds g_outputMutex.
bool WritePending()
{
    if (g_pending.empty())
        return true;
    bool written = WriteThroughConsole(1, g_pending.data(), g_pending.size());
    g_pending.clear();
    g_anyPending.store(false, std::memory_order_release);
    return written;
}

// Writes what waits before descriptor `fd` changes; a new descriptor 1 is
// buffered when it is a regular file (`redirected`).
void FlushBeforeChange(int fd, bool redirected)
{
    FlushRuntimeOutput();
    if (fd == 1) {
        struct stat info;
        std::lock_guard<std::mutex> lock(g_outputMutex);
        g_buffering = redirected && ::fstat(1, &info) == 0 && S_ISREG(info.st_mode);
    }
}

} // namespace

void FlushRuntimeOutput()
{
    if (!g_anyPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_outputMutex);
    WritePending();
}

int RtOpen(const char* vornPath, int flags)
{
    TraceHostedCall("RtOpen");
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
    if ((mode & (O_WRONLY | O_RDWR)) && path.exists && IsReadOnlyFile(path)) {
        errno = EACCES; // a read-only file is never written, not even by root
        return -1;
    }
    // Opened beneath the drive root, so that no link leads out of the drive.
    HostFd fd;
    do
        fd = OpenBeneath(path, mode | O_NOCTTY, 0666);
    while (!fd.IsOpen() && errno == EINTR);
    ForgetStandardDescriptor(fd.Get()); // it may take the number of a closed 1 or 2
    return fd.Release();
}

long RtRead(int fd, void* buffer, size_t size)
{
    FlushRuntimeOutput();
    bool dropLineFeed = PrepareInputRead(fd);
    for (;;) {
        // Ctrl-C ends a read that waits, while the program catches it.
        if (!WaitUnlessBreak(fd, std::numeric_limits<uint64_t>::max()))
            return -1;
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
    if (fd == 1) {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        if (g_buffering) {
            if (!g_flushAtExit) {
                IsConsoleDescriptor(1); // the console outlives the flush at exit
                g_flushAtExit = std::atexit(FlushRuntimeOutput) == 0;
            }
            if (g_flushAtExit) {
                g_pending.append(static_cast<const char*>(data), size);
                g_anyPending.store(true, std::memory_order_release);
                if (g_pending.size() < kFlushSize)
                    return static_cast<long>(size);
                return WritePending() ? static_cast<long>(size) : -1;
            }
        }
    }
    FlushRuntimeOutput();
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
    FlushBeforeChange(fd, false);
    int rc = HostFd(fd).Close();
    ForgetStandardDescriptor(fd);
    return rc;
}

int RtDup(int fd)
{
    FlushRuntimeOutput();
    int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ForgetStandardDescriptor(duplicate);
    return duplicate;
}

int RtDup2(int fd, int target)
{
    FlushBeforeChange(target, false);
    int rc;
    do
        rc = ::dup2(fd, target);
    while (rc < 0 && errno == EINTR);
    ForgetStandardDescriptor(target);
    if (rc >= 0)
        FlushBeforeChange(target, true);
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
