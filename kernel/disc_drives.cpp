/*
 * Answers questions about drives that are host folders. Each service passes its gate, then goes to
 * one of three helpers: one refuses partition questions, one measures the host file system, and
 * one checks that a letter is unused. The helpers find the folder through DriveRoot and rely on
 * HostFailure returning false, so a failure can be recorded and returned in one expression.
 */
#include "kernel/disc_drives.h"

#include "kernel/drive_map.h"
#include "kernel/path_resolver.h"
#include "kernel/service_call.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <string>

namespace {

// Valid numbers are 0 to 24, so 25 (Z:) is refused with EINVAL.
constexpr uint32_t kMountableDrives = 25; // A: to Y:
constexpr uint64_t kUnit = 512;

// A mapped drive is a host folder, never a partition of a disc.
bool NoPartitionBehind(uint32_t drive)
{
    std::string root;
    // The result is false either way: an unmapped drive stops at DriveRoot, a mapped one gets
    // ENOTBLK. The callers' output parameters are therefore left untouched.
    return DriveRoot(drive, root) && HostFailure(ENOTBLK);
}

// The drive's host file system in 512-byte units: its size, or the space
// that is free for the programs.
bool DriveUnits(uint32_t drive, bool free, uint64_t& units)
{
    std::string root;
    if (!DriveRoot(drive, root))
        return false;
    struct statvfs info {};
    if (::statvfs(root.c_str(), &info) != 0)
        return HostFailure();
    // statvfs counts blocks in f_frsize units; f_bsize stands in when a file system reports that
    // as 0.
    uint64_t size = info.f_frsize ? info.f_frsize : info.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, which f_bfree would include.
    uint64_t blocks = free ? info.f_bavail : info.f_blocks;
    // Multiplying blocks by the full byte size could overflow, so whole units and the remainder
    // are scaled apart. With 4096-byte blocks, 1000 blocks give 1000 * 8 + 0 = 8000 units; with
    // 256-byte blocks, 3 blocks give 0 + 768 / 512 = 1.
    units = blocks * (size / kUnit) + blocks * (size % kUnit) / kUnit;
    return true;
}

// A letter from A: to Y: that names no drive yet, free for a mount.
bool IsFreeForMount(uint32_t drive)
{
    std::string root;
    if (drive >= kMountableDrives)
        return HostFailure(EINVAL);
    return !DriveRoot(drive, root) || HostFailure(EBUSY);
}

} // namespace

bool GetDriveDisc(uint32_t drive, uint32_t&)
{
    if (ServiceFails(Gate::GetDriveDisc))
        return false;
    return NoPartitionBehind(drive);
}

bool GetDriveStartSector(uint32_t drive, uint64_t&)
{
    if (ServiceFails(Gate::GetDriveStartSector))
        return false;
    return NoPartitionBehind(drive);
}

bool GetDrivePartition(uint32_t drive, uint32_t&, uint32_t&, uint32_t&)
{
    if (ServiceFails(Gate::GetDrivePartition))
        return false;
    return NoPartitionBehind(drive);
}

bool GetDriveTotalSectors(uint32_t drive, uint64_t& sectors)
{
    if (ServiceFails(Gate::GetDriveTotalSectors))
        return false;
    return DriveUnits(drive, false, sectors);
}

bool GetDriveFreeSectors(uint32_t drive, uint64_t& sectors)
{
    if (ServiceFails(Gate::GetDriveFreeSectors))
        return false;
    return DriveUnits(drive, true, sectors);
}

bool RemoveDrive(uint32_t drive)
{
    if (ServiceFails(Gate::RemoveDrive))
        return false;
    return NoPartitionBehind(drive);
}

bool PrepareDriveMount(uint32_t drive)
{
    if (ServiceFails(Gate::PrepareDriveMount))
        return false;
    return IsFreeForMount(drive);
}

bool MountFileSystemFile(uint32_t drive, const char* path)
{
    if (ServiceFails(Gate::MountFileSystemFile))
        return false;
    if (!IsFreeForMount(drive))
        return false;
    if (!path)
        return HostFailure(EFAULT);
    std::string host;
    struct stat info {};
    if (!ResolveHostPath(path, host))
        return false;
    // stat follows links, so a link to a regular file passes the type check below. The checks run
    // from drive to path to file type, and the first that fails decides the error.
    if (::stat(host.c_str(), &info) != 0)
        return HostFailure();
    if (!S_ISREG(info.st_mode))
        return HostFailure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    return HostFailure(ENOTSUP);
}
