#pragma once
#include <cstdint>

// Directories beneath a drive root. A listing is a snapshot of the directory
// taken when it is opened, without '.' and '..', read by index.

bool CreateDirectory(const char* path);
// The directory must be empty; a drive root is never removed.
bool RemoveDirectory(const char* path);

bool OpenDirectory(const char* path, uint16_t& handle);
bool CloseDirectory(uint16_t handle);
// Entry `index` of the snapshot (from 0): its name (NUL-terminated, cut to
// the buffer), size, attributes and time. Fails past the last entry.
bool ReadDirectoryEntry(uint16_t handle, uint32_t index, char* name, uint32_t nameSize, uint32_t& size,
                        uint16_t& attributes, uint64_t& time);
// The run-time's name for ReadDirectoryEntry.
bool GetDirEntry(uint16_t handle, uint32_t index, char* name, uint32_t nameSize, uint32_t& size,
                 uint16_t& attributes, uint64_t& time);

// Internal check for the class library: whether the path's last component is
// a symbolic link (so a tree walk removes the link instead of entering it).
bool IsSymbolicLink(const char* path, bool& link);

// The directory map is not offered on this platform: these always fail.
bool ProbeDirectoryMap(const char* path);
bool OpenDirectoryMap(const char* path, void* information, uint16_t& handle);
bool CloseDirectoryMap(uint16_t handle);
