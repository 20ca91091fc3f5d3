#pragma once
#include "kernel/drive_map.h"
#include "kernel/host_fd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Internal to kernel/: the path resolver. A Vorn path (drive letter, '\' or
// '/', relative to the drive's current directory) is resolved to host names
// beneath its drive root, and whatever is opened is opened beneath that root,
// so that no path and no symbolic link leads out of the drive. Failures set
// errno and record it as the reason of the failed call.

struct HostPath {
    uint32_t drive = 0;   // drive number, 0 = A:
    std::string root;     // host directory of the drive
    std::string relative; // host names from the root joined by '/'; "" = the root
    std::string name;     // the last host name ("" for the root)
    bool exists = false;  // the last component exists (a dangling link counts)
    // What the lookup opened on its way, kept for the call that follows so
    // that it need not open them again; each is taken by its first use.
    mutable HostFd found;  // the entry as OpenBeneath(path, O_PATH) opens it
    mutable HostFd parent; // the directory that holds the last component
    // The last component's type and permissions (st_mode, a link itself) as
    // the lookup read them in its folder; 0 when it did not.
    uint32_t mode = 0;
};

// Resolves '.' and '..' lexically (never above the root), looks each
// component up exactly, then case-insensitively, and maps names that are not
// valid UTF-8 from ISO 8859-1. Every directory on the way must exist beneath
// the root; the last component need not.
bool ResolveVornPath(const char* vornPath, HostPath& path);
// The same for a path whose last component must exist (ENOENT otherwise).
bool ResolveExistingPath(const char* vornPath, HostPath& path);
// ResolveVornPath for a call on the entry in its folder (create, delete,
// rename): the last name is looked up in its folder, which stays open in
// `parent`.
bool ResolveInParent(const char* vornPath, HostPath& path);
bool ResolveExistingInParent(const char* vornPath, HostPath& path);
// ResolveInParent for an exclusive create: the last name is looked for in its
// folder's listing only (any letter case), as the create itself fails when
// the exact name is there; `exists` may thus miss an entry made meanwhile.
bool ResolveForNewEntry(const char* vornPath, HostPath& path);

// The host name of one Vorn name (no separator, not "." or ".."), mapped as
// a component of a path is; false for anything else.
bool HostEntryName(const char* vornName, std::string& hostName);
// Opens the host name `name` in the folder `dirFd` (O_CLOEXEC added), never
// leading out of the folder. Not open, with errno set, on failure.
HostFd OpenInFolder(int dirFd, const std::string& name, int flags, unsigned mode);

// The folder that holds the last component, relative to the drive root.
std::string ParentRelative(const HostPath& path);

// Opens the resolved path with openat2 and RESOLVE_BENEATH from the drive
// root (O_CLOEXEC added), so no symbolic link leads out of the drive. Not
// open, with errno set, on failure (nothing is recorded).
HostFd OpenBeneath(const HostPath& path, int flags, unsigned mode = 0);
// Opens the directory that holds the last component (for operations on the
// entry itself: unlink, mkdir, rmdir); fails for the root.
HostFd OpenParentBeneath(const HostPath& path);

// The entry a symbolic link at `link` leads to, followed beneath the root
// (and the thread's confinement) as OpenBeneath follows it; the entry must
// exist. Fails with errno set when the link leads nowhere or out.
bool ResolveLinkTarget(const HostPath& link, HostPath& target);
// The last component's st_mode (a link itself): what the lookup read, else
// read now in `parentFd`, its folder; false with errno set when it cannot be.
bool ReadEntryMode(const HostPath& path, int parentFd, uint32_t& mode);

// Resolves a path whose last component exists and opens it with OpenBeneath.
bool OpenExistingBeneath(const char* vornPath, int flags, HostPath& path, HostFd& fd);
// What a call in the parent does to the entry, so that the kept listings of
// case-insensitive lookups stay true.
enum class EntryChange { kCreated, kRemoved };

// Runs `call` (a host call on the entry's name in its parent's descriptor,
// 0 for success and -1 with errno) in the directory that holds the entry.
bool RunInParent(const HostPath& path, EntryChange change,
                 const std::function<int(int parentFd, const char* name)>& call);

// A folder that one thread's paths are confined to (ConfineThreadPaths):
// every path the thread resolves must name the folder or lie beneath it, and
// is looked up and opened from `fd` with RESOLVE_BENEATH, so that the host
// itself keeps every link on the way inside the folder. Without an open `fd`
// the thread reaches no path at all.
struct PathConfinement {
    uint32_t drive = 0;
    PathComponents names;  // the host names of `relative`
    std::string relative;  // its host names below the drive root
    HostFd fd;             // O_PATH descriptor of the folder
};

// The host names of a relative path ("a/b" -> a, b).
PathComponents SplitRelative(const std::string& relative);

// Confines the calling thread (null lifts the confinement).
void ConfineThread(std::shared_ptr<const PathConfinement> confinement);

// Vorn path -> host path beneath its drive root, for host calls that take a
// path (exec, chdir); false if the drive is unmapped or the path escapes.
bool ResolveHostPath(const char* vornPath, std::string& hostPath);
