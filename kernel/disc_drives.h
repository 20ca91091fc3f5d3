#pragma once
#include <cstdint>

// Drives as the disc services see them. Hosted drives are host folders, so
// no drive maps a partition of a disc: the services that ask for a drive's
// disc fail (ENOTBLK), and the sizes are those of the host file system.

// The disc and the first sector of the partition behind a drive.
bool GetDriveDisc(uint32_t drive, uint32_t& disc);
bool GetDriveStartSector(uint32_t drive, uint64_t& sector);
// The older form: disc, 32-bit first sector and sector count.
bool GetDrivePartition(uint32_t drive, uint32_t& disc, uint32_t& start, uint32_t& count);
// Size and free space of the drive in 512-byte units.
bool GetDriveTotalSectors(uint32_t drive, uint64_t& sectors);
bool GetDriveFreeSectors(uint32_t drive, uint64_t& sectors);
// Takes away a drive that maps a partition; a host folder is never taken.
bool RemoveDrive(uint32_t drive);
// Readies drive `drive` (0 = A: to 24 = Y:) for a mount; fails when the
// letter already names a drive.
bool PrepareDriveMount(uint32_t drive);
// Mounts the raw file system held in the file at the Vorn path `path` onto
// a drive. The hosted kernel reads no file system out of a file: after
// checking the drive and the file it refuses (ENOTSUP).
bool MountFileSystemFile(uint32_t drive, const char* path);
