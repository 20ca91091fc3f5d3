#pragma once
#include <cstdint>

// Internal to kernel/: the attributes, size and time a host entry reports.
// 0x10 (directory) comes from the file type, 0x01 (read-only) from the write
// permission and 0x02 (hidden) from a name that starts with '.'; the other
// bits are kept in an extended attribute where the host file system has them.

constexpr uint16_t kReadOnlyAttribute = 0x01;
constexpr uint16_t kHiddenAttribute = 0x02;
constexpr uint16_t kDirectoryAttribute = 0x10;

struct HostPath;

struct EntryInfo {
    uint16_t attributes = 0;
    uint32_t size = 0; // clamped to 0x7FFFFFFF
    uint64_t time = 0;
};

// Sizes and positions as the programs see them: 0 to 0x7FFFFFFF, clamped.
uint32_t ClampFileSize(int64_t value);

// What the entry behind `fd` (O_PATH is enough) reports; `name` is its host
// name. False with the failure recorded.
bool ReadEntryInfo(int fd, const char* name, EntryInfo& info);
// The same for entry `name` of directory `dirFd` read in place; false (errno
// not recorded) when it is a symbolic link or cannot be read.
bool ReadPlainEntryInfo(int dirFd, const char* name, EntryInfo& info);

// Gives the entry behind an O_PATH descriptor the attribute bits; false with
// the failure recorded.
bool ApplyAttributes(int fd, uint16_t attributes);

// A regular file without write permission: its read-only attribute holds for
// every user, root included, so that nothing writes or empties it.
bool IsReadOnlyFile(const HostPath& path);
