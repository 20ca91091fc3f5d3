#pragma once
#include <cstdint>

// Drives: each drive letter maps to a host directory (machine file keys
// `drive.X`; drive C: defaults to the starting directory). The kernel keeps
// the current drive and one current directory per drive; Vorn paths are
// resolved beneath their drive root only.

// Drive numbers count from 0 = A:.
bool GetCurrentDrive(uint32_t& drive);
// Fails for a drive that is not mapped.
bool SetCurrentDrive(uint32_t drive);
// A current directory's text with its terminator fits the 512-byte buffers
// the programs read it into.
constexpr uint32_t kCurrentDirectorySize = 512;

// The drive's current directory without the drive and without a leading
// separator ("" at the root), NUL-terminated; fails when it does not fit.
bool GetCurrentDirectory(uint32_t drive, char* buffer, uint32_t size);
// Changes the current directory of the path's drive (a drive prefix does not
// change the current drive). Refuses an empty path, anything that is not an
// existing directory, and a directory whose text does not fit
// kCurrentDirectorySize (ENAMETOOLONG), so that no program takes another
// directory for the current one.
bool SetCurrentDirectory(const char* path);
// Free and total allocation sectors of the drive's host file system and the
// bytes per sector; counts that do not fit are clamped.
bool GetDriveSpace(uint32_t drive, uint32_t& freeSectors, uint16_t& bytesPerSector, uint32_t& totalSectors);

// Hosted-only: confines the calling thread to `folder`, an existing
// directory: from now on every path the thread resolves, and every symbolic
// link on its way, must stay beneath that folder, which the host checks as it
// opens; any other path fails with EACCES. Replaces an earlier confinement of
// the thread; null or "" lifts it. When the folder cannot be opened the call
// fails and the thread reaches no path at all until it is confined again.
bool ConfineThreadPaths(const char* folder);
