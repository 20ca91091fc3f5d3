#pragma once
#include <cstdint>
#include <functional>

// Walks the kernel's program slots (from a fresh count) and calls `visit` with
// each slot that has a name (read into `nameSize` bytes) until it returns true;
// whether one did.
bool FindProgramSlot(uint32_t nameSize, const std::function<bool(uint32_t slot, const char* name)>& visit);
