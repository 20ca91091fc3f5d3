#include "kernel/path_resolver.h"

#include "kernel/drive_map.h"
#include "kernel/folder_names.h"
#include "kernel/service_call.h"
#include "kernel/utf8.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <memory>

namespace {

// The folder the calling thread's paths are confined to; null for none.
thread_local std::shared_ptr<const PathConfinement> t_confinement;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The part of `relative` below the confinement's folder; false when
// `relative` does not lie beneath it.
bool BelowConfinement(const PathConfinement& confinement, const std::string& relative, std::string& rest)
{
    const std::string& folder = confinement.relative;
    if (folder.empty()) {
        rest = relative;
        return true;
    }
    if (relative.compare(0, folder.size(), folder) != 0)
        return false;
    if (relative.size() == folder.size()) {
        rest.clear();
        return true;
    }
    if (relative[folder.size()] != '/')
        return false;
    rest = relative.substr(folder.size() + 1);
    return true;
}

// A Vorn name as host name: valid UTF-8 stays, other text is ISO 8859-1.
std::string HostName(const std::string& name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    bool valid = true;
    for (size_t i = 0; i < name.size() && valid;) {
        size_t length = Utf8Length(bytes + i, name.size() - i);
        valid = length != 0;
        i += length;
    }
    if (valid)
        return name;
    std::string host;
    for (unsigned char c : name) {
        unsigned char utf8[4];
        host.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(EncodeUtf8(c, utf8)));
    }
    return host;
}

HostFd OpenAt2(int dirFd, const char* path, int flags, unsigned mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do
        fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    return HostFd(static_cast<int>(fd));
}

HostFd OpenRelative(const HostPath& path, const std::string& relative, int flags, unsigned mode)
{
    if (const PathConfinement* confinement = t_confinement.get()) {
        std::string rest;
        if (!confinement->fd.IsOpen() || path.drive != confinement->drive
            || !BelowConfinement(*confinement, relative, rest)) {
            errno = EACCES;
            return HostFd();
        }
        return OpenAt2(confinement->fd.Get(), rest.empty() ? "." : rest.c_str(), flags, mode);
    }
    auto root = OpenDriveRoot(path.drive, path.root);
    if (!root)
        return HostFd();
    return OpenAt2(root->Get(), relative.empty() ? "." : relative.c_str(), flags, mode);
}

// The host name in directory dirFd that matches `wanted`: exactly, else
// ignoring ASCII case. Empty when there is none. `exactMissing` says that a
// lookup has just found no entry of exactly that name. `mode` is the exact
// entry's, links not followed, and 0 when it was not read.
std::string FindEntry(int dirFd, const std::string& wanted, bool exactMissing, uint32_t& mode)
{
    struct stat info;
    mode = 0;
    if (!exactMissing && ::fstatat(dirFd, wanted.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        mode = info.st_mode;
        return wanted;
    }
    return FindNameIgnoringCase(dirFd, wanted);
}

// Splits the Vorn path into its drive and the lexically resolved components.
bool ParseVornPath(const char* vornPath, uint32_t& drive, std::string& root, PathComponents& components)
{
    std::string text = vornPath ? vornPath : "";
    size_t start = 0;
    char letter = 0;
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        start = 2;
    }
    PathComponents current;
    if (!FindDrive(letter, drive, root, current))
        return false;
    components.clear();
    if (start >= text.size() || !IsSeparator(text[start]))
        components = std::move(current);
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(HostName(part));
        }
        start = end + 1;
    }
    return true;
}

// How the last component is looked up.
enum class LastLookup {
    kPath,     // the whole path is opened as its callers open it
    kInParent, // in its folder: exactly, then ignoring case
    kNew,      // in its folder, by the folder's listing only
};

// Looks the components up beneath the drive root `rootFd` into `path`. When
// every exact name exists, one lookup of the whole path settles it; else each
// component is looked up in turn, exactly and then ignoring case. False with
// errno set when a directory on the way is missing.
bool FindComponents(int rootFd, const PathComponents& components, LastLookup lookup, HostPath& path)
{
    bool inParent = lookup != LastLookup::kPath;
    std::string exact;
    for (const std::string& part : components)
        exact += (exact.empty() ? "" : "/") + part;
    bool lastMissing = false;
    HostFd dirFd;
    if (!inParent) {
        // The entry opened as its callers open it, links followed beneath the root.
        HostFd found = OpenAt2(rootFd, exact.c_str(), O_PATH, 0);
        if (found.IsOpen()) {
            path.relative = exact;
            path.name = components.back();
            path.found = std::move(found);
            return true;
        }
        // A link that leads out of the drive still exists. A missing exact
        // name may still be a dangling link: the lookup that ignores case
        // finds it under its own spelling too.
        if (errno != ENOENT)
            dirFd = OpenAt2(rootFd, exact.c_str(), O_PATH | O_NOFOLLOW, 0);
        lastMissing = !dirFd.IsOpen() && errno == ENOENT;
        if (dirFd.IsOpen()) {
            path.relative = exact;
            path.name = components.back();
            return true;
        }
    }
    // Most often only the last name is missing: its folder then opens exactly
    // (and the failed lookup showed that the exact last name is not there).
    size_t i = 0;
    if (components.size() > 1) {
        std::string parent = exact.substr(0, exact.rfind('/'));
        dirFd = OpenAt2(rootFd, parent.c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (dirFd.IsOpen()) {
            path.relative = parent;
            i = components.size() - 1;
        }
    }
    bool exactMissing = (lastMissing && (dirFd.IsOpen() || components.size() == 1)) || lookup == LastLookup::kNew;
    for (; i < components.size(); ++i) {
        if (!dirFd.IsOpen())
            dirFd = OpenAt2(rootFd, path.relative.empty() ? "." : path.relative.c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (!dirFd.IsOpen())
            return false;
        bool last = i + 1 == components.size();
        uint32_t mode = 0;
        std::string actual = FindEntry(dirFd.Get(), components[i], last && exactMissing, mode);
        if (last) {
            path.mode = mode;
            path.parent = std::move(dirFd);
        }
        dirFd.Reset();
        if (actual.empty()) {
            if (!last) {
                errno = ENOENT;
                return false;
            }
            actual = components[i];
            path.exists = false;
        }
        if (!path.relative.empty())
            path.relative += '/';
        path.relative += actual;
        path.name = actual;
    }
    return true;
}

// Resolves the components of a confined thread's path beneath its folder.
bool FindConfinedComponents(const PathConfinement& confinement, PathComponents components, LastLookup lookup,
                            HostPath& path)
{
    const PathComponents& names = confinement.names;
    if (!confinement.fd.IsOpen() || path.drive != confinement.drive || components.size() < names.size())
        return HostFailure(EACCES);
    for (size_t i = 0; i < names.size(); ++i)
        if (!SameNameIgnoringCase(components[i], names[i]))
            return HostFailure(EACCES);
    components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(names.size()));
    if (!components.empty() && !FindComponents(confinement.fd.Get(), components, lookup, path))
        return HostFailure();
    const std::string& folder = confinement.relative;
    if (path.relative.empty()) {
        path.relative = folder;
        path.name = folder.substr(folder.rfind('/') + 1);
    } else if (!folder.empty()) {
        path.relative = folder + "/" + path.relative;
    }
    return true;
}

} // namespace

bool HostEntryName(const char* vornName, std::string& hostName)
{
    std::string name = vornName ? vornName : "";
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
        return false;
    hostName = HostName(name);
    return true;
}

HostFd OpenInFolder(int dirFd, const std::string& name, int flags, unsigned mode)
{
    return OpenAt2(dirFd, name.c_str(), flags, mode);
}

PathComponents SplitRelative(const std::string& relative)
{
    PathComponents components;
    for (size_t start = 0; start < relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        components.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

void ConfineThread(std::shared_ptr<const PathConfinement> confinement)
{
    t_confinement = std::move(confinement);
}

std::string ParentRelative(const HostPath& path)
{
    size_t slash = path.relative.rfind('/');
    return slash == std::string::npos ? "" : path.relative.substr(0, slash);
}

namespace {

bool Resolve(const char* vornPath, LastLookup lookup, HostPath& path)
{
    PathComponents components;
    path = HostPath{};
    if (!ParseVornPath(vornPath, path.drive, path.root, components))
        return false;
    // A path the host cannot open as a whole names nothing, so no service
    // makes what it could not reach again.
    size_t length = 0;
    for (const std::string& part : components)
        length += part.size() + 1;
    if (length >= PATH_MAX)
        return HostFailure(ENAMETOOLONG);
    path.exists = true;
    if (const PathConfinement* confinement = t_confinement.get())
        return FindConfinedComponents(*confinement, std::move(components), lookup, path);
    if (components.empty())
        return true;
    auto root = OpenDriveRoot(path.drive, path.root);
    if (!root)
        return HostFailure();
    return FindComponents(root->Get(), components, lookup, path) || HostFailure();
}

} // namespace

bool ResolveVornPath(const char* vornPath, HostPath& path)
{
    return Resolve(vornPath, LastLookup::kPath, path);
}

bool ResolveInParent(const char* vornPath, HostPath& path)
{
    return Resolve(vornPath, LastLookup::kInParent, path);
}

bool ResolveForNewEntry(const char* vornPath, HostPath& path)
{
    return Resolve(vornPath, LastLookup::kNew, path);
}

bool ResolveExistingPath(const char* vornPath, HostPath& path)
{
    return ResolveVornPath(vornPath, path) && (path.exists || HostFailure(ENOENT));
}

bool ResolveExistingInParent(const char* vornPath, HostPath& path)
{
    return ResolveInParent(vornPath, path) && (path.exists || HostFailure(ENOENT));
}

HostFd OpenBeneath(const HostPath& path, int flags, unsigned mode)
{
    if (flags == O_PATH && path.found.IsOpen())
        return std::move(path.found);
    bool creating = (flags & O_CREAT) && !path.exists;
    if (!creating)
        return OpenRelative(path, path.relative, flags, mode);
    // A new name is made in the folder the lookup opened (no link by that
    // name is there to follow); only the folder's status is read afterwards,
    // which a path descriptor gives.
    HostFd parent = std::move(path.parent);
    HostFd fd = parent.IsOpen() ? OpenAt2(parent.Get(), path.name.c_str(), flags, mode)
                                : OpenRelative(path, path.relative, flags, mode);
    if (fd.IsOpen() && !parent.IsOpen())
        parent = OpenRelative(path, ParentRelative(path), O_PATH | O_DIRECTORY, 0);
    // Keeps the folder's listing for case-insensitive lookups current.
    if (fd.IsOpen() && parent.IsOpen())
        NoteNameCreated(parent.Get(), path.name);
    return fd;
}

bool ResolveLinkTarget(const HostPath& link, HostPath& target)
{
    auto root = OpenDriveRoot(link.drive, link.root);
    HostFd entry = OpenBeneath(link, O_PATH);
    if (!root || !entry.IsOpen())
        return false;
    // The host names the opened entry and the root by their real paths, so
    // the entry's path below the root is what follows the root's.
    auto realPath = [](int fd, std::string& path) {
        char buffer[PATH_MAX];
        ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
            return false;
        path.assign(buffer, static_cast<size_t>(length));
        return true;
    };
    std::string rootPath;
    std::string entryPath;
    if (!realPath(root->Get(), rootPath) || !realPath(entry.Get(), entryPath))
        return false;
    if (rootPath == "/")
        rootPath.clear();
    if (entryPath.size() <= rootPath.size() + 1 || entryPath.compare(0, rootPath.size(), rootPath) != 0
        || entryPath[rootPath.size()] != '/') {
        errno = EXDEV;
        return false;
    }
    target = HostPath{};
    target.drive = link.drive;
    target.root = link.root;
    target.relative = entryPath.substr(rootPath.size() + 1);
    target.name = target.relative.substr(target.relative.rfind('/') + 1);
    target.exists = true;
    target.found = std::move(entry); // kept, as a lookup keeps what it opened
    return true;
}

HostFd OpenParentBeneath(const HostPath& path)
{
    if (path.relative.empty()) {
        errno = EBUSY;
        return HostFd();
    }
    if (path.parent.IsOpen())
        return std::move(path.parent);
    return OpenRelative(path, ParentRelative(path), O_RDONLY | O_DIRECTORY, 0);
}

bool ReadEntryMode(const HostPath& path, int parentFd, uint32_t& mode)
{
    struct stat info;
    if (path.mode != 0) {
        mode = path.mode;
        return true;
    }
    if (::fstatat(parentFd, path.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    mode = info.st_mode;
    return true;
}

bool OpenExistingBeneath(const char* vornPath, int flags, HostPath& path, HostFd& fd)
{
    if (!ResolveExistingPath(vornPath, path))
        return false;
    fd = OpenBeneath(path, flags);
    return fd.IsOpen() || HostFailure();
}

bool RunInParent(const HostPath& path, EntryChange change,
                 const std::function<int(int parentFd, const char* name)>& call)
{
    HostFd parent = OpenParentBeneath(path);
    if (!parent.IsOpen())
        return HostFailure();
    int result = call(parent.Get(), path.name.c_str());
    if (result != 0)
        return HostFailure();
    if (change == EntryChange::kCreated)
        NoteNameCreated(parent.Get(), path.name);
    else
        NoteNameRemoved(parent.Get(), path.name);
    return true;
}

bool ResolveHostPath(const char* vornPath, std::string& hostPath)
{
    HostPath path;
    if (!ResolveVornPath(vornPath, path))
        return false;
    // Whatever the caller opens must stay beneath the root: an existing entry
    // must resolve there (a dangling link would be followed by a create), a
    // new one needs its parent there.
    HostFd fd = path.exists ? OpenBeneath(path, O_PATH) : OpenParentBeneath(path);
    if (!fd.IsOpen())
        return HostFailure();
    hostPath = path.relative.empty() ? path.root : path.root + "/" + path.relative;
    return true;
}
