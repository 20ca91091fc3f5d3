/*
 * Reads a whole settings file into `text` after checking type, permissions and size on the opened
 * descriptor, so that the file checked is the file read even if the path is replaced meanwhile.
 */
#include "kernel/private_files.h"

#include "kernel/host_fd.h"
#include "kernel/machine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Applied twice: to the size fstat reports and to the bytes really read.
constexpr off_t kMaxSize = 1 << 20;
} // namespace

bool ReadPrivateSettingFile(const char* key, std::string& text, std::string& problem)
{
    text.clear();
    std::string path = MachinePath(key);
    if (path.empty()) {
        problem = std::string("the machine file sets no ") + key;
        return false;
    }
    // Non-blocking, so that a FIFO in the file's place is refused instead of waited on.
    HostFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    // The first test that fails supplies the message, and `ok` then keeps the read loop from
    // starting.
    if (::fstat(fd.Get(), &info) < 0)
        problem = path + ": " + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        problem = path + ": not a regular file";
    else if (info.st_mode & (S_IRWXG | S_IRWXO))
        problem = path + ": readable or writable by group or others (chmod 600 it)";
    else if (info.st_size > kMaxSize)
        problem = path + ": larger than 1 MiB";
    else
        ok = true;
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxSize)) {
            // The file can grow after fstat, so the limit is tested again before each append.
            problem = path + ": larger than 1 MiB";
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    // Drops a partly read text; an empty file still succeeds with empty text.
    if (!ok)
        text.clear();
    return ok;
}
