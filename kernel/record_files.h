#pragma once
#include <cstdint>
#include <string>

// Internal to kernel/: reading the host files behind the machine's crash
// records, system images and hosts file. The whole of a read happens in one
// call; nothing stays open.

// Copies at most `size` bytes from `offset` of the host file; `done` counts
// them (fewer at the end of the file). False with errno set when the file
// does not open, is no regular file, or the read fails.
bool ReadHostFileAt(const std::string& path, uint64_t offset, void* buffer, uint32_t size, uint32_t& done);
// The size of the host file; false with errno set when it cannot be told.
bool HostFileSize(const std::string& path, uint64_t& size);
