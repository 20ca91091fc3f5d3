#include "kernel/file_attributes.h"

#include "kernel/host_time.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

constexpr uint32_t kMaxSize = 0x7FFFFFFF;
// Attribute bits that are derived from the host file and never stored.
constexpr uint16_t kDerivedBits = kReadOnlyAttribute | kHiddenAttribute | kDirectoryAttribute;
constexpr const char* kAttributeKey = "user.vorn.attributes";

// The host call that reads an extended attribute relative to a directory
// (Linux 6.13), with its argument block.
constexpr long kGetXattrAtCall = 464;
struct XattrArguments {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
std::atomic<bool> g_noGetXattrAt{false};

// The magic link through which an O_PATH descriptor can be changed.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads the stored attribute value of entry `name` in directory `dirFd`
// without following a last link: in one call where the host has it, else
// through the directory's /proc link.
ssize_t ReadAttributeAt(int dirFd, const char* name, unsigned char (&value)[2])
{
    if (!g_noGetXattrAt.load(std::memory_order_relaxed)) {
        XattrArguments arguments{reinterpret_cast<uintptr_t>(value), sizeof value, 0};
        long got = ::syscall(kGetXattrAtCall, dirFd, name, AT_SYMLINK_NOFOLLOW, kAttributeKey, &arguments,
                             sizeof arguments);
        // A host without the call says ENOSYS; a sandbox that filters it, EPERM.
        if (got >= 0 || (errno != ENOSYS && errno != EPERM))
            return got;
        g_noGetXattrAt.store(true, std::memory_order_relaxed);
    }
    return ::lgetxattr((ProcFdPath(dirFd) + "/" + name).c_str(), kAttributeKey, value, sizeof value);
}

// What an entry reports from its host status and `stored`, the result of
// reading its stored attribute into `value`.
void FillEntryInfo(const struct stat& host, ssize_t stored, const unsigned char (&value)[2], const char* name,
                   EntryInfo& info)
{
    uint16_t attributes = 0;
    if (stored == sizeof value)
        attributes = static_cast<uint16_t>((value[0] | value[1] << 8) & ~kDerivedBits);
    if (S_ISDIR(host.st_mode))
        attributes |= kDirectoryAttribute;
    if (!(host.st_mode & S_IWUSR))
        attributes |= kReadOnlyAttribute;
    if (name[0] == '.')
        attributes |= kHiddenAttribute;
    info.attributes = attributes;
    info.size = S_ISDIR(host.st_mode) ? 0 : ClampFileSize(host.st_size);
    info.time = HostToKernelTime(host.st_mtim.tv_sec, host.st_mtim.tv_nsec);
}

} // namespace

uint32_t ClampFileSize(int64_t value)
{
    return value < 0 ? 0 : value > kMaxSize ? kMaxSize : static_cast<uint32_t>(value);
}

bool ReadEntryInfo(int fd, const char* name, EntryInfo& info)
{
    struct stat host;
    if (::fstat(fd, &host) != 0)
        return HostFailure();
    unsigned char value[2] = {};
    ssize_t stored = ::getxattr(ProcFdPath(fd).c_str(), kAttributeKey, value, sizeof value);
    FillEntryInfo(host, stored, value, name, info);
    return true;
}

bool ReadPlainEntryInfo(int dirFd, const char* name, EntryInfo& info)
{
    struct stat host;
    if (::fstatat(dirFd, name, &host, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(host.st_mode))
        return false;
    unsigned char value[2] = {};
    FillEntryInfo(host, ReadAttributeAt(dirFd, name, value), value, name, info);
    return true;
}

bool ApplyAttributes(int fd, uint16_t attributes)
{
    std::string proc = ProcFdPath(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return HostFailure();
    mode_t mode = info.st_mode & 07777;
    if (attributes & kReadOnlyAttribute)
        mode &= ~static_cast<mode_t>(0222);
    else if (!(mode & S_IWUSR))
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && ::chmod(proc.c_str(), mode) != 0)
        return HostFailure();
    uint16_t stored = attributes & ~kDerivedBits;
    unsigned char value[2] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8)};
    int result = stored ? ::setxattr(proc.c_str(), kAttributeKey, value, sizeof value, 0)
                        : ::removexattr(proc.c_str(), kAttributeKey);
    // File systems without user attributes keep only the derived bits.
    if (result != 0 && errno != ENOTSUP && errno != ENODATA && errno != EPERM)
        return HostFailure();
    return true;
}

bool IsReadOnlyFile(const HostPath& path)
{
    HostFd fd = OpenBeneath(path, O_PATH);
    struct stat info {};
    return fd.IsOpen() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR);
}
