#pragma once
#include "kernel/host_fd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Internal to kernel/: the drive map. Each drive letter maps to a host
// directory (machine keys `drive.X`; drive C: defaults to the starting
// directory, and without it the first mapped drive is current). The map keeps
// the current drive and the current directory of each drive, and is read from
// the machine file on first use and again after UseMachineFile. Every call
// that names a drive that is not mapped fails with ENODEV recorded.

constexpr uint32_t kDriveCount = 26; // drive numbers count from 0 = A:

// Host names of a folder below its drive root, outermost first.
using PathComponents = std::vector<std::string>;

uint32_t CurrentDriveNumber();
bool SelectDrive(uint32_t drive);

// The host directory behind `drive`.
bool DriveRoot(uint32_t drive, std::string& root);
// The current directory of `drive`, below its root.
bool DriveDirectory(uint32_t drive, PathComponents& directory);
void SetDriveDirectory(uint32_t drive, PathComponents directory);

// The drive a path names (`letter` 'a' to 'z', or 0 for the current drive)
// with its root and its current directory, read at one moment.
bool FindDrive(char letter, uint32_t& drive, std::string& root, PathComponents& directory);

// A descriptor (O_PATH) of the root of `drive`, whose host directory the
// caller found as `root`; opened on first use and kept while the map stays,
// so that a lookup need not open the root by its host path again. A root the
// map no longer holds is opened for this call only. Null with errno when the
// root cannot be opened.
std::shared_ptr<const HostFd> OpenDriveRoot(uint32_t drive, const std::string& root);
