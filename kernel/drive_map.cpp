/*
 * Keeps a table of drives, indexed by drive number, behind one mutex. Each entry point takes its
 * lock through LockDrives, which hooks up the reset handler, locks and loads the table if needed,
 * so callers meet a filled table. A change of the machine file swaps in an unloaded state, and the
 * next call reads the keys again. Results leave as copies or shared descriptors, so they stay
 * usable after the lock is gone.
 */
#include "kernel/drive_map.h"

#include "kernel/machine_file.h"
#include "kernel/service_call.h"

#include <fcntl.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

constexpr uint32_t kDefaultDrive = 2; // C:

struct DriveState {
    bool loaded = false;
    std::array<std::string, kDriveCount> roots;                      // "" = not mapped
    std::array<PathComponents, kDriveCount> directories;             // host names below the root
    std::array<std::shared_ptr<const HostFd>, kDriveCount> rootFds; // opened on first use
    uint32_t current = kDefaultDrive;
};

std::mutex g_mutex;
DriveState g_state;

// A path that cannot be resolved, such as a folder that does not exist, is kept as given: the
// drive still counts as mapped and the failure shows when its root is opened.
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
        // Cuts the six characters of "drive.", so "drive.c" and "drive.C" both end in slot 2,
        // while "drive.10" is skipped.
        std::string letter = key.substr(6);
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
            continue;
        std::string host = MachinePath(key);
        if (!host.empty())
            g_state.roots[std::tolower(static_cast<unsigned char>(letter[0])) - 'a'] = RealDirectory(host);
    }
    // The default applies only without a key for C: in either case; a key whose path comes out
    // empty leaves C: unmapped.
    if (g_state.roots[kDefaultDrive].empty() && !HasMachineValue("drive.c") && !HasMachineValue("drive.C"))
        g_state.roots[kDefaultDrive] = RealDirectory(StartDirectory());
    // With no drive mapped at all, the current drive stays 2 and IsMapped refuses it.
    if (g_state.roots[kDefaultDrive].empty()) {
        for (uint32_t drive = 0; drive < kDriveCount; ++drive) {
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
            // Declared before the lock and so destroyed after it: the old map's descriptors are
            // released with g_mutex already free.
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
bool IsMapped(uint32_t drive)
{
    return (drive < kDriveCount && !g_state.roots[drive].empty()) || HostFailure(ENODEV);
}

} // namespace

uint32_t CurrentDriveNumber()
{
    auto lock = LockDrives();
    return g_state.current;
}

bool SelectDrive(uint32_t drive)
{
    auto lock = LockDrives();
    if (!IsMapped(drive))
        return false;
    g_state.current = drive;
    return true;
}

bool DriveRoot(uint32_t drive, std::string& root)
{
    auto lock = LockDrives();
    if (!IsMapped(drive))
        return false;
    root = g_state.roots[drive];
    return true;
}

bool DriveDirectory(uint32_t drive, PathComponents& directory)
{
    auto lock = LockDrives();
    if (!IsMapped(drive))
        return false;
    directory = g_state.directories[drive];
    return true;
}

void SetDriveDirectory(uint32_t drive, PathComponents directory)
{
    // A number out of range is dropped without an error.
    auto lock = LockDrives();
    if (drive < kDriveCount)
        g_state.directories[drive] = std::move(directory);
}

bool FindDrive(char letter, uint32_t& drive, std::string& root, PathComponents& directory)
{
    auto lock = LockDrives();
    // Expects a lower-case letter: 'A' - 'a' is -32, which wraps to 4294967264 and fails the range
    // check in IsMapped.
    drive = letter ? static_cast<uint32_t>(letter - 'a') : g_state.current;
    if (!IsMapped(drive))
        return false;
    root = g_state.roots[drive];
    directory = g_state.directories[drive];
    return true;
}

std::shared_ptr<const HostFd> OpenDriveRoot(uint32_t drive, const std::string& root)
{
    auto lock = LockDrives();
    // The map may have been reloaded since the caller read `root`; caching without this comparison
    // could tie the drive to another folder's descriptor.
    bool current = drive < kDriveCount && g_state.roots[drive] == root;
    if (current && g_state.rootFds[drive])
        return g_state.rootFds[drive];
    auto fd = std::make_shared<const HostFd>(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A failed open is not cached, so the next call tries again.
    if (!fd->IsOpen())
        return nullptr;
    if (current)
        g_state.rootFds[drive] = fd;
    return fd;
}
