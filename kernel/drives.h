#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Drives: each drive letter maps to a host directory (machine file keys
// `drive.X`; drive C: defaults to the starting directory). The kernel keeps
// the current drive and one current directory per drive; Vorn paths are
// resolved beneath their drive root only.

// Drive numbers count from 0 = A:.
bool GetCurrentDrive(uint32_t& drive);
// Fails for a drive that is not mapped.
bool SetCurrentDrive(uint32_t drive);
// The drive's current directory without the drive and without a leading
// separator ("" at the root), NUL-terminated; fails when it does not fit.
bool GetCurrentDirectory(uint32_t drive, char* buffer, uint32_t size);
// Changes the current directory of the path's drive (a drive prefix does not
// change the current drive). Refuses an empty path and anything that is not
// an existing directory.
bool SetCurrentDirectory(const char* path);
// Free and total allocation sectors of the drive's host file system and the
// bytes per sector; counts that do not fit are clamped.
bool GetDriveSpace(uint32_t drive, uint32_t& freeSectors, uint16_t& bytesPerSector, uint32_t& totalSectors);

// Vorn path (drive, '\' or '/', relative to the current directory) -> host
// path beneath its drive root; false if the drive is unmapped or the path
// escapes.
bool ResolveHostPath(const char* vornPath, std::string& hostPath);

// Internal to kernel/: a Vorn path resolved to the host names beneath its
// drive root.
struct HostPath {
    uint32_t drive = 0;   // drive number, 0 = A:
    std::string root;     // host directory of the drive
    std::string relative; // host names from the root joined by '/'; "" = the root
    std::string name;     // the last host name ("" for the root)
    bool exists = false;  // the last component exists (a dangling link counts)
};

// Resolves '.' and '..' lexically (never above the root), looks each
// component up exactly, then case-insensitively, and maps names that are not
// valid UTF-8 from ISO 8859-1. Every directory on the way must exist beneath
// the root; the last component need not. Sets errno on failure.
bool ResolveVornPath(const char* vornPath, HostPath& path);
// The same for a path whose last component must exist (ENOENT otherwise).
bool ResolveExistingPath(const char* vornPath, HostPath& path);

// Opens the resolved path with openat2 and RESOLVE_BENEATH from the drive
// root (O_CLOEXEC added), so no symbolic link leads out of the drive.
// Returns the descriptor or -1 with errno.
int OpenBeneath(const HostPath& path, int flags, unsigned mode = 0);
// Opens the directory that holds the last component (for operations on the
// entry itself: unlink, mkdir, rmdir). -1 with errno; fails for the root.
int OpenParentBeneath(const HostPath& path);

// Resolves a path whose last component exists and opens it with OpenBeneath;
// false with the failure recorded otherwise.
bool OpenExistingBeneath(const char* vornPath, int flags, HostPath& path, int& fd);
// Runs `call` (a host call on the entry's name in its parent's descriptor,
// 0 for success and -1 with errno) in the directory that holds the entry;
// false with the failure recorded otherwise.
bool RunInParent(const HostPath& path, const std::function<int(int parentFd, const char* name)>& call);
