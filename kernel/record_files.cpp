#include "kernel/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Non-blocking, so that a FIFO in the file's place is refused instead of waited on.
int OpenForReading(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = ::fstat(fd, &info) < 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

bool ReadHostFileAt(const std::string& path, uint64_t offset, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    int fd = OpenForReading(path);
    if (fd < 0)
        return false;
    auto* into = static_cast<char*>(buffer);
    bool ok = true;
    while (done < size) {
        ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool HostFileSize(const std::string& path, uint64_t& size)
{
    size = 0;
    int fd = OpenForReading(path);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok)
        size = static_cast<uint64_t>(info.st_size);
    ::close(fd);
    return ok;
}
