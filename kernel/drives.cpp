/*
 * Implements the drive services on top of the drive map and the path resolver. The numbered
 * services first ask ServiceFails and touch nothing when it reports failure; ConfineThreadPaths is
 * only traced. A new current directory is opened through the resolver, split into host names and
 * stored per drive, and reading it back joins those names with backslashes.
 */
#include "kernel/drives.h"

#include "kernel/drive_map.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <memory>

bool GetCurrentDrive(uint32_t& drive)
{
    if (ServiceFails(Gate::GetCurrentDrive))
        return false;
    drive = CurrentDriveNumber();
    return true;
}

bool SetCurrentDrive(uint32_t drive)
{
    if (ServiceFails(Gate::SetCurrentDrive))
        return false;
    return SelectDrive(drive);
}

namespace {

// The directory text of the components: joined by backslashes, no leading one.
std::string DirectoryText(const PathComponents& directory)
{
    std::string text;
    for (const std::string& part : directory) {
        if (!text.empty())
            text += '\\';
        text += part;
    }
    return text;
}

} // namespace

bool GetCurrentDirectory(uint32_t drive, char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::GetCurrentDirectory))
        return false;
    PathComponents directory;
    if (!DriveDirectory(drive, directory))
        return false;
    std::string text = DirectoryText(directory);
    // The terminator needs a byte too: "DATA\SUB" has 8 characters and needs a size of 9. The
    // buffer is untouched on failure.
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
    HostFd fd;
    // Opening proves that the directory exists; only its relative path is kept afterwards.
    if (!OpenExistingBeneath(path, O_RDONLY | O_DIRECTORY, host, fd))
        return false;
    PathComponents components = SplitRelative(host.relative);
    // Checked before the map changes, so a refused path leaves the old directory in place. 511
    // characters is the longest text accepted.
    if (DirectoryText(components).size() >= kCurrentDirectorySize)
        return HostFailure(ENAMETOOLONG);
    SetDriveDirectory(host.drive, std::move(components));
    return true;
}

bool GetDriveSpace(uint32_t drive, uint32_t& freeSectors, uint16_t& bytesPerSector, uint32_t& totalSectors)
{
    if (ServiceFails(Gate::GetDriveSpace))
        return false;
    std::string root;
    if (!DriveRoot(drive, root))
        return false;
    struct statvfs info;
    if (::statvfs(root.c_str(), &info) != 0)
        return HostFailure();
    // Allocation units larger than a 16-bit size are counted in 512-byte sectors.
    uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    uint64_t scale = 1;
    // A unit of 4096 stays as it is with scale 1; 65536 would be cut to 0 in 16 bits, so it
    // becomes 512 with scale 128.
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

bool ConfineThreadPaths(const char* folder)
{
    TraceHostedCall("ConfineThreadPaths");
    // Lifted first, as the new folder would otherwise be resolved under the thread's old
    // confinement.
    ConfineThread(nullptr);
    if (!folder || !*folder)
        return true;
    auto confinement = std::make_shared<PathConfinement>();
    HostPath host;
    bool found = OpenExistingBeneath(folder, O_PATH | O_DIRECTORY, host, confinement->fd);
    confinement->drive = host.drive;
    confinement->relative = host.relative;
    confinement->names = SplitRelative(host.relative);
    // Installed even when the open failed: without an open descriptor the thread reaches nothing,
    // rather than everything.
    ConfineThread(confinement);
    return found;
}
