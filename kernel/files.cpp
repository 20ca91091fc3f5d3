#include "kernel/files.h"

#include "kernel/background_close.h"
#include "kernel/file_attributes.h"
#include "kernel/file_handles.h"
#include "kernel/folder_names.h"
#include "kernel/handle_lookup.h"
#include "kernel/host_fd.h"
#include "kernel/host_time.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The block a copy that the host cannot do in place moves at a time.
constexpr uint32_t kCopyBlock = 1 << 20;

// One host descriptor, shared by a handle and its duplicates.
struct HostFile {
    HostFile(HostFd descriptor, bool isDevice) : fd(std::move(descriptor)), device(isDevice) {}
    HostFd fd;
    bool device;
};

struct FileHandle {
    std::shared_ptr<HostFile> file;
    std::mutex lock;
    int64_t position = 0;
};

// Opens a found file; a path that is not an existing regular file or
// character device fails. O_NONBLOCK keeps a FIFO from hanging the open.
bool OpenHostFile(const HostPath& path, int flags, unsigned mode, std::shared_ptr<HostFile>& file)
{
    // A file that may be read but not written (no write access, a read-only
    // mount, a program that is running) opens for reading.
    HostFd fd = OpenBeneath(path, flags | O_NOCTTY | O_NONBLOCK, mode);
    if (!fd.IsOpen() && (flags & O_ACCMODE) == O_RDWR && !(flags & O_CREAT) && (errno == EACCES || errno == EROFS || errno == ETXTBSY))
        fd = OpenBeneath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, mode);
    if (!fd.IsOpen())
        return HostFailure();
    if (flags & O_EXCL) {
        // The open made the file: a new regular file.
        file = std::make_shared<HostFile>(std::move(fd), false);
        return true;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)))
        return HostFailure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // A device reads and writes blocking again; on a regular file the flag has no effect.
    if (!S_ISREG(info.st_mode))
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    file = std::make_shared<HostFile>(std::move(fd), S_ISCHR(info.st_mode));
    return true;
}

bool NewFileHandle(std::shared_ptr<HostFile> file, int64_t position, uint16_t& handle)
{
    auto object = std::make_shared<FileHandle>();
    object->file = std::move(file);
    object->position = position;
    return StoreHandle(HandleType::kFile, object, handle);
}

// The handle on a file just created, which is given the attributes.
bool NewCreatedFileHandle(std::shared_ptr<HostFile> file, uint16_t attributes, uint16_t& handle)
{
    uint16_t stored = attributes & ~kDirectoryAttribute;
    if (stored && !ApplyAttributes(file->fd.Get(), stored))
        return false;
    return NewFileHandle(std::move(file), 0, handle);
}

// A folder that OpenFolder opened.
struct OpenedFolder {
    HostFd fd;
    size_t pathLength = 0; // its host names below the drive root, each with a separator
};

bool FindFile(uint16_t handle, std::shared_ptr<FileHandle>& file)
{
    return LookupHandle(handle, HandleType::kFile, file);
}

// The host status of the file behind `handle`; false with the failure recorded.
bool StatFile(uint16_t handle, struct stat& info)
{
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    return ::fstat(file->file->fd.Get(), &info) == 0 || HostFailure();
}

enum class Direction { kRead, kWrite };

// Moves `length` bytes at the handle's position with `step` (one host read or
// write of `count` bytes at `offset` in the buffer, returning what the host
// call returns) and advances the position. A read ends at the end of the file
// and a device read with what has arrived; a failure after some bytes ends
// the transfer with what was done.
template <class Step>
bool Transfer(uint16_t handle, Direction direction, const void* buffer, uint32_t length, uint32_t& done, Step step)
{
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    if (!buffer && length > 0)
        return HostFailure(EFAULT);
    std::lock_guard<std::mutex> lock(file->lock);
    uint32_t total = 0;
    while (total < length) {
        ssize_t n = step(*file->file, total, length - total, file->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && direction == Direction::kRead)
            break; // the end of the file
        if (n <= 0) {
            if (total > 0)
                break;
            return HostFailure();
        }
        total += static_cast<uint32_t>(n);
        file->position += n;
        if (file->file->device && direction == Direction::kRead)
            break;
    }
    done = total;
    return true;
}

// The status of the entry at `path`, links followed beneath the root; false
// with the failure recorded.
bool StatPath(const char* path, struct stat& info)
{
    HostPath host;
    HostFd fd;
    return OpenExistingBeneath(path, O_PATH, host, fd) && (::fstat(fd.Get(), &info) == 0 || HostFailure());
}

// CreateFile, or with `onlyNew` CreateNewFile.
bool CreateHostFile(const char* path, bool onlyNew, uint16_t attributes, uint16_t& handle)
{
    HostPath host;
    if (!(onlyNew ? ResolveForNewEntry(path, host) : ResolveVornPath(path, host)))
        return false;
    if (host.relative.empty())
        return HostFailure(EISDIR);
    if (host.exists && onlyNew)
        return HostFailure(EEXIST);
    if (host.exists && IsReadOnlyFile(host))
        return HostFailure(EACCES);
    std::shared_ptr<HostFile> file;
    return OpenHostFile(host, O_RDWR | O_CREAT | (onlyNew ? O_EXCL : O_TRUNC), 0666, file)
        && NewCreatedFileHandle(std::move(file), attributes, handle);
}

// Puts the entry `from` in place of `to` in one step. An existing target is
// swapped with the source and then removed under the source's name: the same
// for every reader as a rename over it, and the host (ext4) does not write
// the new file's data out at once as it does for a rename over a file.
bool RenameOver(int fromDir, const char* from, int toDir, const char* to, bool targetExists)
{
    if (targetExists && ::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE) == 0) {
        ::unlinkat(fromDir, from, 0); // the old file; the new one is in place already
        return true;
    }
    return ::renameat(fromDir, from, toDir, to) == 0;
}

// ReadFile and WriteFile without the entry check.
bool ReadInto(uint16_t handle, void* buffer, uint32_t length, uint32_t& done)
{
    return Transfer(handle, Direction::kRead, buffer, length, done,
                    [buffer](const HostFile& host, uint32_t offset, uint32_t count, int64_t position) {
                        char* at = static_cast<char*>(buffer) + offset;
                        int fd = host.fd.Get();
                        return host.device ? ::read(fd, at, count) : ::pread(fd, at, count, position);
                    });
}

bool WriteFrom(uint16_t handle, const void* buffer, uint32_t length, uint32_t& done)
{
    return Transfer(handle, Direction::kWrite, buffer, length, done,
                    [buffer](const HostFile& host, uint32_t offset, uint32_t count, int64_t position) {
                        const char* at = static_cast<const char*>(buffer) + offset;
                        int fd = host.fd.Get();
                        return host.device ? ::write(fd, at, count) : ::pwrite(fd, at, count, position);
                    });
}

// Errors of copy_file_range that mean the host cannot copy these files in
// place, rather than that the copy failed.
bool CannotCopyInPlace(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

bool UseFilePosition(uint16_t handle, const std::function<void(int fd, bool device, int64_t& position)>& use)
{
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    std::lock_guard<std::mutex> lock(file->lock);
    use(file->file->fd.Get(), file->file->device, file->position);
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
    return CreateHostFile(path, false, attributes, handle);
}

bool CreateNewFile(const char* path, uint16_t attributes, uint16_t& handle, bool& exists)
{
    TraceHostedCall("CreateNewFile");
    exists = false;
    if (CreateHostFile(path, true, attributes, handle))
        return true;
    exists = errno == EEXIST;
    return false;
}

bool OpenFolder(const char* path, uint16_t& folder)
{
    TraceHostedCall("OpenFolder");
    HostPath host;
    auto opened = std::make_shared<OpenedFolder>();
    if (!OpenExistingBeneath(path, O_RDONLY | O_DIRECTORY, host, opened->fd))
        return false;
    opened->pathLength = host.relative.empty() ? 0 : host.relative.size() + 1;
    return StoreHandle(HandleType::kFolder, std::move(opened), folder);
}

bool CloseFolder(uint16_t folder)
{
    TraceHostedCall("CloseFolder");
    return DropHandle(folder, HandleType::kFolder);
}

bool CreateNewFileIn(uint16_t folder, const char* name, uint16_t attributes, uint16_t& handle, bool& exists)
{
    TraceHostedCall("CreateNewFileIn");
    exists = false;
    std::shared_ptr<OpenedFolder> opened;
    std::string hostName;
    if (!LookupHandle(folder, HandleType::kFolder, opened))
        return false;
    if (!HostEntryName(name, hostName))
        return HostFailure(EINVAL);
    // What a path could not reach is not made either.
    if (opened->pathLength + hostName.size() + 1 >= PATH_MAX)
        return HostFailure(ENAMETOOLONG);
    int dirFd = opened->fd.Get();
    if (!FindNameIgnoringCase(dirFd, hostName).empty()) {
        exists = true;
        return HostFailure(EEXIST);
    }
    HostFd fd = OpenInFolder(dirFd, hostName, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, 0666);
    if (!fd.IsOpen()) {
        exists = errno == EEXIST;
        return HostFailure();
    }
    NoteNameCreated(dirFd, hostName);
    return NewCreatedFileHandle(std::make_shared<HostFile>(std::move(fd), false), attributes, handle);
}

bool CloseFile(uint16_t handle)
{
    if (ServiceFails(Gate::CloseFile))
        return false;
    return DropHandle(handle, HandleType::kFile);
}

bool DuplicateHandle(uint16_t handle, uint16_t& duplicate)
{
    if (ServiceFails(Gate::DuplicateHandle))
        return false;
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    std::lock_guard<std::mutex> lock(file->lock);
    return NewFileHandle(file->file, file->position, duplicate);
}

bool GetHandleInfo(uint16_t handle, uint32_t& info)
{
    if (ServiceFails(Gate::GetHandleInfo))
        return false;
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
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
    size = ClampFileSize(info.st_size);
    return true;
}

bool SetFileSize(uint16_t handle, uint32_t size)
{
    if (ServiceFails(Gate::SetFileSize))
        return false;
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    return ::ftruncate(file->file->fd.Get(), static_cast<off_t>(size)) == 0 || HostFailure();
}

bool GetFilePosition(uint16_t handle, uint32_t& position)
{
    if (ServiceFails(Gate::GetFilePosition))
        return false;
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    std::lock_guard<std::mutex> lock(file->lock);
    position = ClampFileSize(file->position);
    return true;
}

bool SetFilePosition(uint16_t handle, uint32_t position)
{
    if (ServiceFails(Gate::SetFilePosition))
        return false;
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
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
    std::shared_ptr<FileHandle> file;
    if (!FindFile(handle, file))
        return false;
    int64_t seconds;
    int64_t nanoseconds;
    KernelToHostTime(time, seconds, nanoseconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    return ::futimens(file->file->fd.Get(), times) == 0 || HostFailure();
}

bool ReadFile(uint16_t handle, void* buffer, uint32_t length, uint32_t& done)
{
    if (ServiceFails(Gate::ReadFile))
        return false;
    return ReadInto(handle, buffer, length, done);
}

bool WriteFile(uint16_t handle, const void* buffer, uint32_t length, uint32_t& done)
{
    if (ServiceFails(Gate::WriteFile))
        return false;
    return WriteFrom(handle, buffer, length, done);
}

bool CopyFileData(uint16_t source, uint16_t target, uint32_t length, uint32_t& done)
{
    TraceHostedCall("CopyFileData");
    if (TestHookFails(Gate::ReadFile) || TestHookFails(Gate::WriteFile))
        return false;
    std::shared_ptr<FileHandle> from;
    std::shared_ptr<FileHandle> to;
    if (!FindFile(source, from) || !FindFile(target, to))
        return false;
    done = 0;
    if (length == 0)
        return true;
    if (!from->file->device && !to->file->device && from->file != to->file) {
        std::scoped_lock lock(from->lock, to->lock);
        bool inPlace = true;
        while (done < length) {
            loff_t in = from->position;
            loff_t out = to->position;
            ssize_t n = ::copy_file_range(from->file->fd.Get(), &in, to->file->fd.Get(), &out, length - done, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && done == 0 && CannotCopyInPlace(errno)) {
                inPlace = false;
                break;
            }
            if (n < 0)
                return done > 0 || HostFailure();
            if (n == 0)
                break; // the end of the source
            from->position += n;
            to->position += n;
            done += static_cast<uint32_t>(n);
        }
        if (inPlace)
            return true;
    }
    // One block read and written through a buffer of the kernel's own.
    std::vector<char> buffer(std::min(length, kCopyBlock));
    uint32_t got = 0;
    if (!ReadInto(source, buffer.data(), static_cast<uint32_t>(buffer.size()), got))
        return false;
    if (got == 0)
        return true;
    // A write that stops early leaves the source ahead: the copy has failed.
    return (WriteFrom(target, buffer.data(), got, done) && done == got) || HostFailure();
}

bool DeleteFile(const char* path)
{
    if (ServiceFails(Gate::DeleteFile))
        return false;
    HostPath host;
    if (!ResolveExistingInParent(path, host))
        return false;
    return RunInParent(host, EntryChange::kRemoved, [&host](int parent, const char* name) {
        uint32_t mode = 0;
        if (!ReadEntryMode(host, parent, mode))
            return -1;
        if (S_ISDIR(mode)) {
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
    HostFd fd;
    EntryInfo info;
    if (!OpenExistingBeneath(path, O_PATH, host, fd) || !ReadEntryInfo(fd.Get(), host.name.c_str(), info))
        return false;
    attributes = info.attributes;
    return true;
}

bool GetFileStatus(const char* path, bool& directory, uint32_t& size, uint64_t& time)
{
    TraceHostedCall("GetFileStatus");
    struct stat info;
    if (!StatPath(path, info))
        return false;
    directory = S_ISDIR(info.st_mode);
    size = ClampFileSize(info.st_size);
    time = HostToKernelTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return true;
}

bool SetFileAttributes(const char* path, uint16_t attributes)
{
    if (ServiceFails(Gate::SetFileAttributes))
        return false;
    HostPath host;
    HostFd fd;
    return OpenExistingBeneath(path, O_PATH, host, fd) && ApplyAttributes(fd.Get(), attributes);
}

bool GetFileMap(uint16_t /*handle*/, void*& /*map*/, uint32_t& /*slot*/)
{
    if (ServiceFails(Gate::GetFileMap))
        return false;
    return HostFailure(ENOSYS);
}

bool ReplaceFile(const char* source, const char* target)
{
    TraceHostedCall("ReplaceFile");
    HostPath from;
    HostPath to;
    // The target's lookup keeps a descriptor on the file it replaces.
    if (!ResolveExistingInParent(source, from) || !ResolveVornPath(target, to))
        return false;
    if (from.drive != to.drive)
        return HostFailure(EXDEV);
    HostFd fromParent = OpenParentBeneath(from);
    uint32_t mode = 0;
    if (!fromParent.IsOpen() || !ReadEntryMode(from, fromParent.Get(), mode))
        return HostFailure();
    if (!S_ISREG(mode))
        return HostFailure(EINVAL);
    // The target's folder; most often the source's, which then serves both.
    HostFd otherParent;
    int toParent = -1;
    auto openTargetFolder = [&] {
        bool oneFolder = ParentRelative(from) == ParentRelative(to);
        otherParent = oneFolder ? HostFd() : OpenParentBeneath(to);
        toParent = oneFolder ? fromParent.Get() : otherParent.Get();
        return toParent >= 0;
    };
    if (!openTargetFolder() || (to.exists && !ReadEntryMode(to, toParent, mode)))
        return HostFailure();
    if (to.exists && S_ISLNK(mode)) {
        // A symbolic link at the target stays: the file it leads to is replaced.
        HostPath linked;
        if (!ResolveLinkTarget(to, linked))
            return HostFailure();
        to = std::move(linked);
        if (!openTargetFolder() || !ReadEntryMode(to, toParent, mode))
            return HostFailure();
    }
    if (to.exists) {
        if (S_ISDIR(mode))
            return HostFailure(EISDIR);
        if (!S_ISREG(mode) || (mode & S_IWUSR) == 0)
            return HostFailure(EACCES);
    }
    if (!RenameOver(fromParent.Get(), from.name.c_str(), toParent, to.name.c_str(), to.exists))
        return HostFailure();
    NoteNameRenamed(fromParent.Get(), from.name, toParent, to.name);
    // The lookup's descriptor on the replaced file is the last one on it.
    if (to.exists)
        CloseInBackground(std::move(to.found));
    return true;
}

bool GetFullFileSize(const char* path, uint64_t& size)
{
    TraceHostedCall("GetFullFileSize");
    size = 0;
    struct stat info;
    if (!StatPath(path, info))
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool IsSameFile(const char* pathA, const char* pathB, bool& same)
{
    TraceHostedCall("IsSameFile");
    HostPath hostA;
    HostPath hostB;
    if (!ResolveVornPath(pathA, hostA) || !ResolveVornPath(pathB, hostB))
        return false;
    same = false;
    if (!hostA.exists || !hostB.exists)
        return true;
    HostFd fdA = OpenBeneath(hostA, O_PATH);
    HostFd fdB = OpenBeneath(hostB, O_PATH);
    struct stat infoA;
    struct stat infoB;
    if (!fdA.IsOpen() || !fdB.IsOpen() || ::fstat(fdA.Get(), &infoA) != 0 || ::fstat(fdB.Get(), &infoB) != 0)
        return HostFailure();
    same = infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    return true;
}
