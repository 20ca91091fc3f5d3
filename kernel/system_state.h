#pragma once
#include <cstddef>
#include <cstdint>

// What runs on the system: the kernel's thread list and its module, program
// and process slots.
//
// The thread list holds the threads of every debuggee (kernel/debug.h) and
// then the machine's own threads: on the host this process's threads
// (/proc/self/task, read again whenever the slots are counted), in a
// fixture its thread records. On the host the programs are the processes
// whose program lies below a mapped drive (this process left out): one
// program slot per program file, named by its Vorn path, with its main
// module and its processes; the module slots hold those main modules and
// then the files this process has mapped (/proc/self/maps). They are read
// again when the program slots are counted.
//
// Suspending a debuggee's thread holds it stopped until the debuggee is next
// continued; any other thread is only marked in the model (its state reads
// "Suspended"): no host thread of this process is ever stopped.

// The thread state record of GetThreadState (little-endian):
constexpr size_t kThreadRecordSize = 768;
constexpr size_t kThreadIdOffset = 0;        // 2 bytes
constexpr size_t kThreadNameOffset = 2;      // 20 bytes, no terminator when full
constexpr size_t kThreadNameSize = 20;
constexpr size_t kThreadHoursOffset = 34;    // 4 bytes, run time in whole hours
constexpr size_t kThreadFractionOffset = 38; // 4 bytes, fraction of the hour in 2^-32 units
constexpr size_t kThreadStateOffset = 42;    // 32 bytes
constexpr size_t kThreadWaitOffset = 74;     // 32 bytes, empty when the thread waits for nothing
constexpr size_t kThreadTextSize = 32;
constexpr size_t kThreadCodeOffset = 106;    // 8 bytes offset, then a 2-byte selector (0 = none)
constexpr size_t kThreadSelectorOffset = 114;
constexpr size_t kThreadFrameCountOffset = 116; // 2 bytes, signed
constexpr size_t kThreadFramesOffset = 118;  // 10 bytes each: 8-byte offset, 2-byte selector
constexpr size_t kThreadFrameSize = 10;
constexpr size_t kMaxThreadFrames = 65;

// The thread information record of GetThreadInfo.
constexpr uint32_t kThreadInfoSize = 0x60;
namespace ThreadInfoField {
constexpr int Id = 0x00;          // word
constexpr int Name = 0x02;        // 20 bytes, blank padded
constexpr int RunHours = 0x22;    // dword
constexpr int RunFraction = 0x26; // dword, 2^-32 hours
constexpr int State = 0x2A;       // 32 bytes, NUL terminated
constexpr int Eip = 0x4A;         // dword
constexpr int Cs = 0x4E;          // word
} // namespace ThreadInfoField

bool GetThreadSlotCount(uint32_t& count);
// Copies at most `size` bytes of the slot's record; fails for an empty slot.
bool GetThreadState(uint32_t slot, void* record, uint32_t size);
// The slot's information record, kThreadInfoSize bytes.
bool GetThreadInfo(uint32_t slot, void* record);
bool SuspendThread(uint32_t thread);
// Takes the thread out of the wait it is in as well.
bool ForceSuspendThread(uint32_t thread);

bool GetModuleCount(uint32_t& count);
// Names are cut to fit `size` bytes with their terminator.
bool GetModuleEntry(uint32_t slot, char* name, uint32_t size, uint16_t& module);
bool GetModuleSelector(uint16_t module, uint16_t& selector);
bool GetModuleBase(uint16_t module, uint64_t& base);
bool GetModuleSize(uint16_t module, uint64_t& size);

bool GetProgramCount(uint32_t& count);
// On the host the identifier is the slot number plus 1.
bool GetProgramEntry(uint32_t slot, char* name, uint32_t size, uint16_t& program);
// Handles into `handles`, at most `capacity`; `count` is the number written.
// On the host a program's process handles serve AttachDebugProcess.
bool GetProgramModules(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);
bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);

bool GetProcessCount(uint32_t& count);
bool GetProcessEntry(uint32_t slot, char* name, uint32_t size, uint16_t& process);
bool GetProcessModules(uint16_t process, uint16_t* handles, uint32_t capacity, uint32_t& count);
bool GetProcessThreads(uint16_t process, uint16_t* threads, uint32_t capacity, uint32_t& count);
// A value per process and module: on the host the number of the process's
// mappings of the module.
bool GetProcessModuleInfo(uint16_t process, uint16_t module, uint16_t& info);
