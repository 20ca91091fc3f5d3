#pragma once
#include <cstdint>

// Resources of the running program (module 0): string tables (type 6, UTF-16
// code units) and raw data (type 10), built into the program by the build
// (cmake/resources.cmake) and registered before main runs.

constexpr uint32_t kStringResource = 6;
constexpr uint32_t kBinaryResource = 10;

// Points `data` at the resource and gives its size in bytes. Fails for a
// missing resource and for any module other than 0.
bool GetResource(uint32_t module, uint32_t type, uint32_t id, const void*& data, uint32_t& size);
