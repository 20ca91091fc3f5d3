#include "kernel/files.h"
#include "kernel/time.h"

#include "kernel/drives.h"
#include "kernel/handles.h"
#include "kernel/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t MaxValue = 0x7FFFFFFF;
constexpr uint16_t ReadOnly = 0x01;
constexpr uint16_t Hidden = 0x02;
constexpr uint16_t Directory = 0x10;
// Attribute bits that are derived from the host file and never stored.
constexpr uint16_t DerivedBits = ReadOnly | Hidden | Directory;
constexpr const char* AttributeKey = "user.vorn.attributes";

// One host descriptor, shared by a handle and its duplicates.
struct HostFile {
    explicit HostFile(int descriptor, bool isDevice) : fd(descriptor), device(isDevice) {}
    ~HostFile() { ::close(fd); }
    int fd;
    bool device;
};

struct FileHandle {
    std::shared_ptr<HostFile> file;
    std::mutex lock;
    int64_t position = 0;
};

uint32_t Clamp(int64_t value)
{
    return value < 0 ? 0 : value > MaxValue ? MaxValue : static_cast<uint32_t>(value);
}

// The magic link through which an O_PATH descriptor can be changed.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Opens a found file; a path that is not an existing regular file or
// character device fails. O_NONBLOCK keeps a FIFO from hanging the open.
bool OpenHostFile(const HostPath& path, int flags, unsigned mode, std::shared_ptr<HostFile>& file)
{
    int fd = OpenBeneath(path, flags | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0 && (flags & O_ACCMODE) == O_RDWR && !(flags & O_CREAT) && (errno == EACCES || errno == EROFS))
        fd = OpenBeneath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0)
        return HostFailure();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return HostFailure(error);
    }
    // A device reads and writes blocking again; on a regular file the flag has no effect.
    if (!S_ISREG(info.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = std::make_shared<HostFile>(fd, S_ISCHR(info.st_mode));
    return true;
}

bool NewFileHandle(std::shared_ptr<HostFile> file, int64_t position, uint16_t& handle)
{
    auto object = std::make_shared<FileHandle>();
    object->file = std::move(file);
    object->position = position;
    uint16_t created = NewHandle(HandleType::File, object);
    if (created == 0)
        return HostFailure(EMFILE);
    handle = created;
    return true;
}

std::shared_ptr<FileHandle> FindFile(uint16_t handle)
{
    auto file = FindHandleAs<FileHandle>(handle, HandleType::File);
    if (!file)
        errno = EBADF;
    return file;
}

// The host status of the file behind `handle`; false with the failure recorded.
bool StatFile(uint16_t handle, struct stat& info)
{
    auto file = FindFile(handle);
    return (file && ::fstat(file->file->fd, &info) == 0) || HostFailure();
}

// Applies attribute bits to the entry behind an O_PATH descriptor.
bool ApplyAttributes(int fd, uint16_t attributes)
{
    std::string proc = ProcFdPath(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return HostFailure();
    mode_t mode = info.st_mode & 07777;
    if (attributes & ReadOnly)
        mode &= ~static_cast<mode_t>(0222);
    else if (!(mode & S_IWUSR))
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && ::chmod(proc.c_str(), mode) != 0)
        return HostFailure();
    uint16_t stored = attributes & ~DerivedBits;
    unsigned char value[2] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8)};
    int result = stored ? ::setxattr(proc.c_str(), AttributeKey, value, sizeof value, 0)
                        : ::removexattr(proc.c_str(), AttributeKey);
    // File systems without user attributes keep only the derived bits.
    if (result != 0 && errno != ENOTSUP && errno != ENODATA && errno != EPERM)
        return HostFailure();
    return true;
}

enum class Direction { Read, Write };

// Moves `length` bytes at the handle's position with `step` (one host read or
// write of `count` bytes at `offset` in the buffer, returning what the host
// call returns) and advances the position. A read ends at the end of the file
// and a device read with what has arrived; a failure after some bytes ends
// the transfer with what was done.
template <class Step>
bool Transfer(uint16_t handle, Direction direction, const void* buffer, uint32_t length, uint32_t& done, Step step)
{
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    if (!buffer && length > 0)
        return HostFailure(EFAULT);
    std::lock_guard<std::mutex> lock(file->lock);
    uint32_t total = 0;
    while (total < length) {
        ssize_t n = step(*file->file, total, length - total, file->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && direction == Direction::Read)
            break; // the end of the file
        if (n <= 0) {
            if (total > 0)
                break;
            return HostFailure();
        }
        total += static_cast<uint32_t>(n);
        file->position += n;
        if (file->file->device && direction == Direction::Read)
            break;
    }
    done = total;
    return true;
}

// The host call that reads an extended attribute relative to a directory
// (Linux 6.13), with its argument block.
constexpr long GetXattrAtCall = 464;
struct XattrArguments {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
std::atomic<bool> g_noGetXattrAt{false};

// Reads the stored attribute value of entry `name` in directory `dirFd`
// without following a last link: in one call where the host has it, else
// through the directory's /proc link.
ssize_t ReadAttributeAt(int dirFd, const char* name, unsigned char (&value)[2])
{
    if (!g_noGetXattrAt.load(std::memory_order_relaxed)) {
        XattrArguments arguments{reinterpret_cast<uintptr_t>(value), sizeof value, 0};
        long got = ::syscall(GetXattrAtCall, dirFd, name, AT_SYMLINK_NOFOLLOW, AttributeKey, &arguments,
                             sizeof arguments);
        // A host without the call says ENOSYS; a sandbox that filters it, EPERM.
        if (got >= 0 || (errno != ENOSYS && errno != EPERM))
            return got;
        g_noGetXattrAt.store(true, std::memory_order_relaxed);
    }
    return ::lgetxattr((ProcFdPath(dirFd) + "/" + name).c_str(), AttributeKey, value, sizeof value);
}

// What an entry reports from its host status and `stored`, the result of
// reading its stored attribute into `value`.
void FillEntryInfo(const struct stat& host, ssize_t stored, const unsigned char (&value)[2], const char* name,
                   EntryInfo& info)
{
    uint16_t attributes = 0;
    if (stored == sizeof value)
        attributes = static_cast<uint16_t>((value[0] | value[1] << 8) & ~DerivedBits);
    if (S_ISDIR(host.st_mode))
        attributes |= Directory;
    if (!(host.st_mode & S_IWUSR))
        attributes |= ReadOnly;
    if (name[0] == '.')
        attributes |= Hidden;
    info.attributes = attributes;
    info.size = S_ISDIR(host.st_mode) ? 0 : Clamp(host.st_size);
    info.time = HostToKernelTime(host.st_mtim.tv_sec, host.st_mtim.tv_nsec);
}

} // namespace

// A regular file without write permission: its read-only attribute holds for
// every user, root included, so that nothing writes or empties it.
bool IsReadOnlyFile(const HostPath& path)
{
    int fd = OpenBeneath(path, O_PATH);
    if (fd < 0)
        return false;
    struct stat info {};
    bool readOnly = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR);
    ::close(fd);
    return readOnly;
}

bool ReadEntryInfo(int fd, const char* name, EntryInfo& info)
{
    struct stat host;
    if (::fstat(fd, &host) != 0)
        return HostFailure();
    unsigned char value[2] = {};
    ssize_t stored = ::getxattr(ProcFdPath(fd).c_str(), AttributeKey, value, sizeof value);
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

bool OpenFile(const char* path, uint32_t mode, uint16_t& handle)
{
    if (ServiceFails(Gate::OpenFile))
        return false;
    if (mode != 0)
        return HostFailure(EINVAL);
    HostPath host;
    if (!ResolveExistingPath(path, host))
        return false;
    std::shared_ptr<HostFile> file;
    int flags = IsReadOnlyFile(host) ? O_RDONLY : O_RDWR;
    return OpenHostFile(host, flags, 0, file) && NewFileHandle(std::move(file), 0, handle);
}

bool CreateFile(const char* path, uint16_t attributes, uint16_t& handle)
{
    if (ServiceFails(Gate::CreateFile))
        return false;
    HostPath host;
    if (!ResolveVornPath(path, host))
        return false;
    if (host.relative.empty())
        return HostFailure(EISDIR);
    if (host.exists && IsReadOnlyFile(host))
        return HostFailure(EACCES);
    std::shared_ptr<HostFile> file;
    if (!OpenHostFile(host, O_RDWR | O_CREAT | O_TRUNC, 0666, file))
        return false;
    if (attributes & ~Directory && !ApplyAttributes(file->fd, attributes & ~Directory))
        return false;
    return NewFileHandle(std::move(file), 0, handle);
}

bool CloseFile(uint16_t handle)
{
    if (ServiceFails(Gate::CloseFile))
        return false;
    return FreeHandle(handle, HandleType::File) != nullptr || HostFailure(EBADF);
}

bool DuplicateHandle(uint16_t handle, uint16_t& duplicate)
{
    if (ServiceFails(Gate::DuplicateHandle))
        return false;
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    std::lock_guard<std::mutex> lock(file->lock);
    return NewFileHandle(file->file, file->position, duplicate);
}

bool GetHandleInfo(uint16_t handle, uint32_t& info)
{
    if (ServiceFails(Gate::GetHandleInfo))
        return false;
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    info = file->file->device ? 0x8000 : 0;
    return true;
}

bool GetFileSize(uint16_t handle, uint32_t& size)
{
    if (ServiceFails(Gate::GetFileSize))
        return false;
    struct stat info;
    if (!StatFile(handle, info))
        return false;
    size = Clamp(info.st_size);
    return true;
}

bool SetFileSize(uint16_t handle, uint32_t size)
{
    if (ServiceFails(Gate::SetFileSize))
        return false;
    auto file = FindFile(handle);
    if (!file || ::ftruncate(file->file->fd, static_cast<off_t>(size)) != 0)
        return HostFailure();
    return true;
}

bool GetFilePosition(uint16_t handle, uint32_t& position)
{
    if (ServiceFails(Gate::GetFilePosition))
        return false;
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    std::lock_guard<std::mutex> lock(file->lock);
    position = Clamp(file->position);
    return true;
}

bool SetFilePosition(uint16_t handle, uint32_t position)
{
    if (ServiceFails(Gate::SetFilePosition))
        return false;
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    std::lock_guard<std::mutex> lock(file->lock);
    file->position = position;
    return true;
}

bool GetFileTime(uint16_t handle, uint64_t& time)
{
    if (ServiceFails(Gate::GetFileTime))
        return false;
    struct stat info;
    if (!StatFile(handle, info))
        return false;
    time = HostToKernelTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return true;
}

bool SetFileTime(uint16_t handle, uint64_t time)
{
    if (ServiceFails(Gate::SetFileTime))
        return false;
    auto file = FindFile(handle);
    if (!file)
        return HostFailure();
    int64_t seconds;
    int64_t nanoseconds;
    KernelToHostTime(time, seconds, nanoseconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    if (::futimens(file->file->fd, times) != 0)
        return HostFailure();
    return true;
}

bool ReadFile(uint16_t handle, void* buffer, uint32_t length, uint32_t& done)
{
    if (ServiceFails(Gate::ReadFile))
        return false;
    return Transfer(handle, Direction::Read, buffer, length, done,
                    [buffer](const HostFile& host, uint32_t offset, uint32_t count, int64_t position) {
                        char* at = static_cast<char*>(buffer) + offset;
                        return host.device ? ::read(host.fd, at, count) : ::pread(host.fd, at, count, position);
                    });
}

bool WriteFile(uint16_t handle, const void* buffer, uint32_t length, uint32_t& done)
{
    if (ServiceFails(Gate::WriteFile))
        return false;
    return Transfer(handle, Direction::Write, buffer, length, done,
                    [buffer](const HostFile& host, uint32_t offset, uint32_t count, int64_t position) {
                        const char* at = static_cast<const char*>(buffer) + offset;
                        return host.device ? ::write(host.fd, at, count) : ::pwrite(host.fd, at, count, position);
                    });
}

bool DeleteFile(const char* path)
{
    if (ServiceFails(Gate::DeleteFile))
        return false;
    HostPath host;
    if (!ResolveExistingPath(path, host))
        return false;
    return RunInParent(host, [](int parent, const char* name) {
        struct stat info;
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return ::unlinkat(parent, name, 0);
    });
}

bool GetFileAttributes(const char* path, uint16_t& attributes)
{
    if (ServiceFails(Gate::GetFileAttributes))
        return false;
    HostPath host;
    int fd;
    if (!OpenExistingBeneath(path, O_PATH, host, fd))
        return false;
    EntryInfo info;
    bool ok = ReadEntryInfo(fd, host.name.c_str(), info);
    ::close(fd);
    if (ok)
        attributes = info.attributes;
    return ok;
}

bool SetFileAttributes(const char* path, uint16_t attributes)
{
    if (ServiceFails(Gate::SetFileAttributes))
        return false;
    HostPath host;
    int fd;
    if (!OpenExistingBeneath(path, O_PATH, host, fd))
        return false;
    bool ok = ApplyAttributes(fd, attributes);
    ::close(fd);
    return ok;
}

bool GetFileMap(uint16_t handle, void*& map, uint32_t& slot)
{
    (void)handle;
    (void)map;
    (void)slot;
    if (ServiceFails(Gate::GetFileMap))
        return false;
    return HostFailure(ENOSYS);
}

bool IsSameFile(const char* pathA, const char* pathB, bool& same)
{
    HostPath hostA;
    HostPath hostB;
    if (!ResolveVornPath(pathA, hostA) || !ResolveVornPath(pathB, hostB))
        return false;
    same = false;
    if (!hostA.exists || !hostB.exists)
        return true;
    int fdA = OpenBeneath(hostA, O_PATH);
    int fdB = OpenBeneath(hostB, O_PATH);
    struct stat infoA;
    struct stat infoB;
    bool ok = fdA >= 0 && fdB >= 0 && ::fstat(fdA, &infoA) == 0 && ::fstat(fdB, &infoB) == 0;
    int error = errno;
    if (fdA >= 0)
        ::close(fdA);
    if (fdB >= 0)
        ::close(fdB);
    if (!ok)
        return HostFailure(error);
    same = infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    return true;
}
