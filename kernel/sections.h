#pragma once
#include <cstdint>

// Critical sections: recursive locks that the thread holding one may enter
// again; it is free after as many leaves as enters. An uncontended enter or
// leave makes no system call. Handles use the whole 32-bit field (they are not
// in the 16-bit handle table), so creating a section never fails for lack of
// numbers; 0 is never a valid handle.

bool CreateSection(uint32_t& handle);
// Sections of the same name are separate objects.
bool CreateNamedSection(const char* name, uint32_t& handle);
bool DeleteSection(uint32_t handle);
// Blocks while another thread holds the section.
bool EnterSection(uint32_t handle);
// Fails when the calling thread does not hold the section.
bool LeaveSection(uint32_t handle);
