#pragma once
#include <cstdint>

// The kernel's program and module lists: the host processes whose program
// lies below a mapped drive (the server's own process left out), one program
// slot per program file, named by its Vorn path. GetProgramCount takes a new
// snapshot; the other services read the latest one. Process handles serve
// AttachDebugProcess.

bool GetProgramCount(uint32_t& count);
// Name cut to size - 1 bytes; the identifier is the slot number plus 1.
bool GetProgramEntry(uint32_t slot, char* name, uint32_t size, uint16_t& program);
// The program's main module.
bool GetProgramModules(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);
bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);
// One module slot per program of the snapshot.
bool GetModuleCount(uint32_t& count);
bool GetModuleEntry(uint32_t slot, char* name, uint32_t size, uint16_t& module);
