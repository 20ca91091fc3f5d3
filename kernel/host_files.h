#pragma once
// Internal to kernel/: read-only access to the host's /sys and /proc for the
// machine model. Every file is opened read-only (the programs may run as
// root, where some of these files are writable) and read with a bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxHostFileBytes = 1 << 20;

// The whole file, at most `maximum` bytes; false when it cannot be read.
bool ReadHostFile(const std::string& path, std::string& text, size_t maximum = kMaxHostFileBytes);
// The first line without its line end and surrounding blanks; "" when the
// file cannot be read.
std::string ReadHostLine(const std::string& path);
// The file's first line as a number: decimal, or hexadecimal after "0x";
// with `base` 16 hexadecimal without it ("0403" of idVendor).
bool ReadHostNumber(const std::string& path, int64_t& value, int base = 0);
// The names in a folder, sorted, without "." and ".."; at most `maximum`.
std::vector<std::string> ListHostFolder(const std::string& path, size_t maximum = 4096);
// The last component of a symbolic link's target; "" when it is no link.
std::string HostLinkName(const std::string& path);

// A number at the start of `text` (decimal, or hexadecimal after "0x");
// `position` is moved past it. False when there is none or it overflows 64 bits.
bool ParseHostNumber(const std::string& text, size_t& position, uint64_t& value, int base = 0);
