#pragma once
// Internal to kernel/: the host processes that are Vorn programs, for the
// kernel's program list (kernel/system_state.h): the processes whose program
// lies below a mapped drive (this process left out), one entry per program
// file, named by its Vorn path.
#include <cstdint>
#include <string>
#include <vector>

struct THostProgram {
    std::string name;     // Vorn path
    uint32_t module = 0;  // the program's main module
    std::vector<int> pids;
};

// A new snapshot of the host's processes; handles of processes no longer
// listed (and never traced) go.
std::vector<THostProgram> SnapshotHostPrograms();
// The process handle of a listed process, made on first use and kept while it
// is listed; it serves AttachDebugProcess. 0 when the table is full.
uint16_t HostProcessHandle(int pid, const std::string& name);
