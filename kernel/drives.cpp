#include "kernel/drives.h"

#include "kernel/folder_names.h"
#include "kernel/machine.h"
#include "kernel/service.h"
#include "kernel/utf8.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int DriveCount = 26;
constexpr uint32_t DefaultDrive = 2; // C:

using Components = std::vector<std::string>;

// An O_PATH descriptor of a drive root, kept so that each lookup does not
// open the root by its host path again. Shared, so that a machine change
// closes it only after the calls that use it have finished.
struct RootDescriptor {
    explicit RootDescriptor(int descriptor) : fd(descriptor) {}
    ~RootDescriptor() { ::close(fd); }
    RootDescriptor(const RootDescriptor&) = delete;
    RootDescriptor& operator=(const RootDescriptor&) = delete;
    int fd;
};
using RootHandle = std::shared_ptr<const RootDescriptor>;

struct DriveState {
    bool loaded = false;
    std::array<std::string, DriveCount> roots;       // "" = not mapped
    std::array<Components, DriveCount> directories; // host names below the root
    std::array<RootHandle, DriveCount> rootFds;      // opened on first use
    uint32_t current = DefaultDrive;
};

std::mutex g_mutex;
DriveState g_state;

std::string RealDirectory(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Fills the drive map from the machine file on first use. Caller holds g_mutex.
void LoadDrives()
{
    if (g_state.loaded)
        return;
    g_state = DriveState{};
    g_state.loaded = true;
    for (const auto& [key, value] : MachineValues("drive.")) {
        std::string letter = key.substr(6);
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
            continue;
        std::string host = MachinePath(key);
        if (!host.empty())
            g_state.roots[std::tolower(static_cast<unsigned char>(letter[0])) - 'a'] = RealDirectory(host);
    }
    if (g_state.roots[DefaultDrive].empty() && !HasMachineValue("drive.c") && !HasMachineValue("drive.C"))
        g_state.roots[DefaultDrive] = RealDirectory(StartDirectory());
    if (g_state.roots[DefaultDrive].empty()) {
        for (uint32_t drive = 0; drive < DriveCount; ++drive) {
            if (!g_state.roots[drive].empty()) {
                g_state.current = drive;
                break;
            }
        }
    }
}

void RegisterReset()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OnMachineChange([] {
            DriveState old;
            std::lock_guard<std::mutex> lock(g_mutex);
            std::swap(old, g_state);
        });
    });
}

// Holds g_mutex over the drive map of the current machine file.
std::unique_lock<std::mutex> LockDrives()
{
    RegisterReset();
    std::unique_lock<std::mutex> lock(g_mutex);
    LoadDrives();
    return lock;
}

// Caller holds g_mutex.
bool IsMapped(uint32_t drive) { return drive < DriveCount && !g_state.roots[drive].empty(); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

long OpenAt2(int dirFd, const char* path, int flags, unsigned mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do
        fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor of the root of `drive`, whose host directory the caller
// resolved as `root`; opened on first use and kept while the drive map stays.
// A root the map no longer holds is opened for this call only. Null with
// errno when the root cannot be opened.
RootHandle OpenRoot(uint32_t drive, const std::string& root)
{
    auto lock = LockDrives();
    bool current = drive < DriveCount && g_state.roots[drive] == root;
    if (current && g_state.rootFds[drive])
        return g_state.rootFds[drive];
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto handle = std::make_shared<const RootDescriptor>(fd);
    if (current)
        g_state.rootFds[drive] = handle;
    return handle;
}

int OpenRelative(const HostPath& path, const std::string& relative, int flags, unsigned mode)
{
    RootHandle root = OpenRoot(path.drive, path.root);
    if (!root)
        return -1;
    return static_cast<int>(OpenAt2(root->fd, relative.empty() ? "." : relative.c_str(), flags, mode));
}

// The folder that holds the last component, relative to the root.
std::string ParentRelative(const HostPath& path)
{
    size_t slash = path.relative.rfind('/');
    return slash == std::string::npos ? "" : path.relative.substr(0, slash);
}

// The host name in directory dirFd that matches `wanted`: exactly, else
// ignoring ASCII case. Empty when there is none. `exactMissing` says that a
// lookup has just found no entry of exactly that name.
std::string FindEntry(int dirFd, const std::string& wanted, bool exactMissing)
{
    struct stat info;
    if (!exactMissing && ::fstatat(dirFd, wanted.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return wanted;
    return FindNameIgnoringCase(dirFd, wanted);
}

// Splits the Vorn path into its drive and the lexically resolved components.
bool ParseVornPath(const char* vornPath, uint32_t& drive, std::string& root, Components& components)
{
    std::string text = vornPath ? vornPath : "";
    auto lock = LockDrives();
    drive = g_state.current;
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        drive = std::tolower(static_cast<unsigned char>(text[0])) - 'a';
        start = 2;
    }
    root = g_state.roots[drive];
    if (root.empty())
        return HostFailure(ENODEV);
    components.clear();
    if (start >= text.size() || !IsSeparator(text[start]))
        components = g_state.directories[drive];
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

// Looks the components up beneath the drive root `rootFd` into `path`. When
// every exact name exists, one lookup of the whole path settles it; else each
// component is looked up in turn, exactly and then ignoring case. False with
// errno set when a directory on the way is missing.
bool FindComponents(int rootFd, const Components& components, HostPath& path)
{
    std::string exact;
    for (const std::string& part : components)
        exact += (exact.empty() ? "" : "/") + part;
    long whole = OpenAt2(rootFd, exact.c_str(), O_PATH | O_NOFOLLOW, 0);
    bool lastMissing = whole < 0 && errno == ENOENT;
    if (whole >= 0) {
        ::close(static_cast<int>(whole));
        path.relative = exact;
        path.name = components.back();
        return true;
    }
    // Most often only the last name is missing: its folder then opens exactly
    // (and the failed lookup showed that the exact last name is not there).
    size_t i = 0;
    long dirFd = -1;
    if (components.size() > 1) {
        std::string parent = exact.substr(0, exact.rfind('/'));
        dirFd = OpenAt2(rootFd, parent.c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (dirFd >= 0) {
            path.relative = parent;
            i = components.size() - 1;
        }
    }
    bool exactMissing = lastMissing && (dirFd >= 0 || components.size() == 1);
    for (; i < components.size(); ++i) {
        if (dirFd < 0)
            dirFd = OpenAt2(rootFd, path.relative.empty() ? "." : path.relative.c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (dirFd < 0)
            return false;
        bool last = i + 1 == components.size();
        std::string actual = FindEntry(static_cast<int>(dirFd), components[i], last && exactMissing);
        ::close(static_cast<int>(dirFd));
        dirFd = -1;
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

} // namespace

bool ResolveVornPath(const char* vornPath, HostPath& path)
{
    Components components;
    path = HostPath{};
    if (!ParseVornPath(vornPath, path.drive, path.root, components))
        return false;
    path.exists = true;
    if (components.empty())
        return true;
    RootHandle root = OpenRoot(path.drive, path.root);
    if (!root)
        return HostFailure();
    return FindComponents(root->fd, components, path) || HostFailure();
}

bool ResolveExistingPath(const char* vornPath, HostPath& path)
{
    if (!ResolveVornPath(vornPath, path))
        return false;
    return path.exists || HostFailure(ENOENT);
}

int OpenBeneath(const HostPath& path, int flags, unsigned mode)
{
    int fd = OpenRelative(path, path.relative, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && !path.exists) {
        // Only the folder's status is read, which a path descriptor gives.
        int parent = OpenRelative(path, ParentRelative(path), O_PATH | O_DIRECTORY, 0);
        if (parent >= 0) {
            // Keeps the folder's listing for case-insensitive lookups current.
            NoteNameCreated(parent, path.name);
            ::close(parent);
        }
    }
    return fd;
}

int OpenParentBeneath(const HostPath& path)
{
    if (path.relative.empty()) {
        errno = EBUSY;
        return -1;
    }
    return OpenRelative(path, ParentRelative(path), O_RDONLY | O_DIRECTORY, 0);
}

bool OpenExistingBeneath(const char* vornPath, int flags, HostPath& path, int& fd)
{
    if (!ResolveExistingPath(vornPath, path))
        return false;
    fd = OpenBeneath(path, flags);
    return fd >= 0 || HostFailure();
}

bool RunInParent(const HostPath& path, const std::function<int(int parentFd, const char* name)>& call)
{
    int parent = OpenParentBeneath(path);
    if (parent < 0)
        return HostFailure();
    int result = call(parent, path.name.c_str());
    int error = errno;
    if (result == 0 && !path.exists)
        NoteNameCreated(parent, path.name);
    ::close(parent);
    return result == 0 || HostFailure(error);
}

bool ResolveHostPath(const char* vornPath, std::string& hostPath)
{
    HostPath path;
    if (!ResolveVornPath(vornPath, path))
        return false;
    // Whatever the caller opens must stay beneath the root: an existing entry
    // must resolve there (a dangling link would be followed by a create), a
    // new one needs its parent there.
    int fd = path.exists ? OpenBeneath(path, O_PATH) : OpenParentBeneath(path);
    if (fd < 0)
        return HostFailure();
    ::close(fd);
    hostPath = path.relative.empty() ? path.root : path.root + "/" + path.relative;
    return true;
}

bool GetCurrentDrive(uint32_t& drive)
{
    if (ServiceFails(Gate::GetCurrentDrive))
        return false;
    auto lock = LockDrives();
    drive = g_state.current;
    return true;
}

bool SetCurrentDrive(uint32_t drive)
{
    if (ServiceFails(Gate::SetCurrentDrive))
        return false;
    auto lock = LockDrives();
    if (!IsMapped(drive))
        return HostFailure(ENODEV);
    g_state.current = drive;
    return true;
}

bool GetCurrentDirectory(uint32_t drive, char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::GetCurrentDirectory))
        return false;
    std::string text;
    {
        auto lock = LockDrives();
        if (!IsMapped(drive))
            return HostFailure(ENODEV);
        for (const std::string& part : g_state.directories[drive]) {
            if (!text.empty())
                text += '\\';
            text += part;
        }
    }
    if (!buffer || text.size() >= size)
        return HostFailure(ERANGE);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool SetCurrentDirectory(const char* path)
{
    if (ServiceFails(Gate::SetCurrentDirectory))
        return false;
    if (!path || !*path)
        return HostFailure(ENOENT);
    HostPath host;
    int fd;
    if (!OpenExistingBeneath(path, O_RDONLY | O_DIRECTORY, host, fd))
        return false;
    ::close(fd);
    Components components;
    for (size_t start = 0; start < host.relative.size();) {
        size_t end = host.relative.find('/', start);
        if (end == std::string::npos)
            end = host.relative.size();
        components.push_back(host.relative.substr(start, end - start));
        start = end + 1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.directories[host.drive] = std::move(components);
    return true;
}

bool GetDriveSpace(uint32_t drive, uint32_t& freeSectors, uint16_t& bytesPerSector, uint32_t& totalSectors)
{
    if (ServiceFails(Gate::GetDriveSpace))
        return false;
    std::string root;
    {
        auto lock = LockDrives();
        if (!IsMapped(drive))
            return HostFailure(ENODEV);
        root = g_state.roots[drive];
    }
    struct statvfs info;
    if (::statvfs(root.c_str(), &info) != 0)
        return HostFailure();
    // Allocation units larger than a 16-bit size are counted in 512-byte sectors.
    uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    uint64_t scale = 1;
    if (unit == 0 || unit > 0x8000) {
        scale = unit / 512;
        unit = 512;
    }
    auto clamp = [](uint64_t value) { return static_cast<uint32_t>(value > 0xFFFFFFFFu ? 0xFFFFFFFFu : value); };
    freeSectors = clamp(static_cast<uint64_t>(info.f_bavail) * scale);
    totalSectors = clamp(static_cast<uint64_t>(info.f_blocks) * scale);
    bytesPerSector = static_cast<uint16_t>(unit);
    return true;
}
