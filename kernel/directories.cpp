/*
 * Serves the directory calls by running host operations beneath a drive root and turning host
 * errors into recorded failures. Opening a directory reads all its entries at once into a sorted
 * Listing, which is kept behind a handle; reads then look up that handle and copy one entry by
 * index, without touching the host directory again. Creation and removal act on a name inside an
 * opened parent directory. The directory map calls end in ENOSYS whenever they get past their
 * gate.
 */
#include "kernel/directories.h"

#include "kernel/file_attributes.h"
#include "kernel/handle_lookup.h"
#include "kernel/host_fd.h"
#include "kernel/host_time.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    EntryInfo info;
};

// The snapshot behind a directory handle, sorted by name.
struct Listing {
    std::vector<Entry> entries;
};

// The entry as its link target when that lies beneath the root; a link that
// leads out of the drive or nowhere is listed as itself, a plain file.
Entry ReadEntry(const HostPath& directory, int dirFd, const std::string& name)
{
    Entry entry{name, {}};
    // One status read for anything but a link; a link is followed beneath the root.
    if (ReadPlainEntryInfo(dirFd, name.c_str(), entry.info))
        return entry;
    HostPath child;
    child.drive = directory.drive;
    child.root = directory.root;
    child.relative = directory.relative.empty() ? name : directory.relative + "/" + name;
    child.name = name;
    // O_PATH needs no read permission on the target, so a file the process may not read still gets
    // its size and time listed.
    HostFd fd = OpenBeneath(child, O_PATH);
    if (fd.IsOpen() && ReadEntryInfo(fd.Get(), name.c_str(), entry.info))
        return entry;
    struct stat link;
    // AT_SYMLINK_NOFOLLOW takes the time from the link itself; following it would fail for a link
    // that leads nowhere.
    if (::fstatat(dirFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0)
        entry.info.time = HostToKernelTime(link.st_mtim.tv_sec, link.st_mtim.tv_nsec);
    entry.info.attributes = name[0] == '.' ? kHiddenAttribute : 0;
    return entry;
}

} // namespace

bool CreateDirectory(const char* path)
{
    if (ServiceFails(Gate::CreateDirectory))
        return false;
    HostPath host;
    if (!ResolveInParent(path, host))
        return false;
    if (host.exists)
        return HostFailure(EEXIST);
    // The host's umask still narrows mode 0777. If another program creates the name after the
    // check above, mkdirat itself fails with EEXIST, so an existing directory is never reported as
    // newly created.
    return RunInParent(host, EntryChange::kCreated,
                       [](int parent, const char* name) { return ::mkdirat(parent, name, 0777); });
}

bool RemoveDirectory(const char* path)
{
    if (ServiceFails(Gate::RemoveDirectory))
        return false;
    HostPath host;
    if (!ResolveExistingInParent(path, host))
        return false;
    // AT_REMOVEDIR makes unlinkat behave like rmdir: a directory with entries, a plain file or a
    // link is refused. Without the flag the call would delete files instead.
    return RunInParent(host, EntryChange::kRemoved,
                       [](int parent, const char* name) { return ::unlinkat(parent, name, AT_REMOVEDIR); });
}

bool OpenDirectory(const char* path, uint16_t& handle)
{
    if (ServiceFails(Gate::OpenDirectory))
        return false;
    HostPath host;
    HostFd fd;
    if (!OpenExistingBeneath(path, O_RDONLY | O_DIRECTORY, host, fd))
        return false;
    DIR* dir = ::fdopendir(fd.Get());
    if (!dir)
        return HostFailure();
    fd.Release(); // the stream owns it now: closedir closes it
    // The handle shares ownership of the listing, so a reader that has looked it up keeps the
    // entries alive even if the handle is closed meanwhile.
    auto listing = std::make_shared<Listing>();
    while (dirent* found = ::readdir(dir)) {
        // The name is copied because the next readdir may overwrite the dirent it came from.
        std::string name = found->d_name;
        if (name != "." && name != "..")
            listing->entries.push_back(ReadEntry(host, ::dirfd(dir), name));
    }
    ::closedir(dir);
    // The host returns entries in no fixed order. Names compare byte by byte, so "B" comes before
    // "a".
    std::sort(listing->entries.begin(), listing->entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return StoreHandle(HandleType::kDirectory, listing, handle);
}

bool CloseDirectory(uint16_t handle)
{
    if (ServiceFails(Gate::CloseDirectory))
        return false;
    return DropHandle(handle, HandleType::kDirectory);
}

bool ReadDirectoryEntry(uint16_t handle, uint32_t index, char* name, uint32_t nameSize, uint32_t& size,
                        uint16_t& attributes, uint64_t& time)
{
    if (ServiceFails(Gate::ReadDirectoryEntry))
        return false;
    std::shared_ptr<Listing> listing;
    if (!LookupHandle(handle, HandleType::kDirectory, listing))
        return false;
    // The index is checked before the buffer, so a call past the end gives ENOENT even with a null
    // name. An empty directory gives it at index 0.
    if (index >= listing->entries.size())
        return HostFailure(ENOENT);
    if (!name || nameSize == 0)
        return HostFailure(EFAULT);
    const Entry& entry = listing->entries[index];
    // One byte is kept for the NUL, and nameSize is at least 1 here, so the subtraction cannot
    // wrap. For "readme.txt" and a nameSize of 8 the length is min(10, 7) = 7: the caller gets
    // "readme." and a NUL in name[7], with no sign of the cut.
    size_t length = std::min<size_t>(entry.name.size(), nameSize - 1);
    std::memcpy(name, entry.name.data(), length);
    name[length] = 0;
    size = entry.info.size;
    attributes = entry.info.attributes;
    time = entry.info.time;
    return true;
}

bool GetDirEntry(uint16_t handle, uint32_t index, char* name, uint32_t nameSize, uint32_t& size,
                 uint16_t& attributes, uint64_t& time)
{
    return ReadDirectoryEntry(handle, index, name, nameSize, size, attributes, time);
}

bool IsSymbolicLink(const char* path, bool& link)
{
    TraceHostedCall("IsSymbolicLink");
    HostPath host;
    if (!ResolveInParent(path, host))
        return false;
    link = false;
    // A missing path and the drive root itself both succeed with the answer "not a link"; the root
    // has no parent entry beneath the drive to inspect.
    if (!host.exists || host.relative.empty())
        return true;
    uint32_t mode = 0;
    HostFd parent = OpenParentBeneath(host);
    if (!parent.IsOpen() || !ReadEntryMode(host, parent.Get(), mode))
        return HostFailure();
    link = S_ISLNK(mode);
    return true;
}

bool ProbeDirectoryMap(const char* /*path*/)
{
    if (ServiceFails(Gate::ProbeDirectoryMap))
        return false;
    return HostFailure(ENOSYS);
}

bool OpenDirectoryMap(const char* /*path*/, void* /*information*/, uint16_t& /*handle*/)
{
    if (ServiceFails(Gate::OpenDirectoryMap))
        return false;
    return HostFailure(ENOSYS);
}

bool CloseDirectoryMap(uint16_t /*handle*/)
{
    if (ServiceFails(Gate::CloseDirectoryMap))
        return false;
    return HostFailure(ENOSYS);
}
