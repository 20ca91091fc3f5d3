#include "kernel/record_files.h"

#include "kernel/host_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Non-blocking, so that a FIFO in the file's place is refused instead of
// waited on; not open (errno set) for anything but a regular file.
HostFd OpenRegular(const std::string& path, uint64_t& size)
{
    HostFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) < 0)
        return HostFd();
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return HostFd();
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

} // namespace

bool ReadHostFileAt(const std::string& path, uint64_t offset, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    uint64_t fileSize = 0;
    HostFd fd = OpenRegular(path, fileSize);
    if (!fd.IsOpen())
        return false;
    auto* into = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = ::pread(fd.Get(), into + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool HostFileSize(const std::string& path, uint64_t& size)
{
    size = 0;
    return OpenRegular(path, size).IsOpen();
}
