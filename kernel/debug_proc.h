#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Internal to kernel/: what /proc tells about host processes, for the
// debuggee backend and the program list.

// A file mapped with execute rights: its whole mapped range.
struct MappedFile {
    std::string path; // host path
    uint32_t base = 0;
    uint32_t size = 0;
};

// The files of an open /proc/PID/maps that have an executable mapping, in
// address order, with the range of all their mappings.
std::vector<MappedFile> ReadMappedFiles(int mapsFd);
// The host path of the process's program ("" when it cannot be read).
std::string ProcessExecutable(int pid);
// The thread's command name ("" when gone).
std::string ThreadCommandName(int pid, int tid);
// The CPU time (user and system) a thread used, as a kernel time value, and
// its state letter; false when it is gone.
bool ThreadTimes(int pid, int tid, uint64_t& runTime, char& state);
// Thread ids of a process.
std::vector<int> ProcessTasks(int pid);
// Every process id.
std::vector<int> AllProcesses();
// The Vorn path of a host path below a mapped drive ("c:\dir\file"), or "".
std::string VornPathOfHost(const std::string& hostPath);
// A module name: the Vorn path when below a drive, else the host path.
std::string ModuleNameOfHost(const std::string& hostPath);
