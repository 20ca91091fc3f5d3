#pragma once
#include <cstddef>
#include <cstdint>

// What runs on the system: thread slots with their state records, module
// slots, program slots and process slots. On the host the machine is this
// process: its threads (/proc/self/task), the files it has mapped
// (/proc/self/maps) as modules, and itself as the one program and process.
// The host lists are read again when the thread slots or the program slots
// are counted. Suspending a thread marks it in the model only; no host
// thread is ever stopped.

// The thread state record (little-endian):
constexpr size_t kThreadRecordSize = 768;
constexpr size_t kThreadIdOffset = 0;       // 2 bytes
constexpr size_t kThreadNameOffset = 2;     // 20 bytes, no terminator when full
constexpr size_t kThreadNameSize = 20;
constexpr size_t kThreadHoursOffset = 34;   // 4 bytes, run time in whole hours
constexpr size_t kThreadFractionOffset = 38; // 4 bytes, fraction of the hour in 2^-32 units
constexpr size_t kThreadStateOffset = 42;   // 32 bytes
constexpr size_t kThreadWaitOffset = 74;    // 32 bytes, empty when the thread waits for nothing
constexpr size_t kThreadTextSize = 32;
constexpr size_t kThreadCodeOffset = 106;   // 8 bytes offset, then a 2-byte selector (0 = none)
constexpr size_t kThreadSelectorOffset = 114;
constexpr size_t kThreadFrameCountOffset = 116; // 2 bytes, signed
constexpr size_t kThreadFramesOffset = 118; // 10 bytes each: 8-byte offset, 2-byte selector
constexpr size_t kThreadFrameSize = 10;
constexpr size_t kMaxThreadFrames = 65;

bool GetThreadSlotCount(uint16_t& count);
// Copies at most `size` bytes of the slot's record; fails for an empty slot.
bool GetThreadState(uint16_t slot, void* record, uint32_t size);
bool SuspendThread(uint16_t thread);
// Takes the thread out of the wait it is in as well.
bool ForceSuspendThread(uint16_t thread);

bool GetModuleCount(uint32_t& count);
bool GetModuleEntry(uint32_t slot, uint16_t& handle, char* name, uint32_t size);
bool GetModuleSelector(uint16_t module, uint16_t& selector);
bool GetModuleBase(uint16_t module, uint64_t& base);
bool GetModuleSize(uint16_t module, uint64_t& size);

bool GetProgramCount(uint32_t& count);
bool GetProgramEntry(uint32_t slot, uint16_t& program, char* name, uint32_t size);
// Handles into `handles`, at most `capacity`; `count` is the number written.
bool GetProgramModules(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);
bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count);

bool GetProcessCount(uint32_t& count);
bool GetProcessEntry(uint32_t slot, uint16_t& process, char* name, uint32_t size);
bool GetProcessModules(uint16_t process, uint16_t* handles, uint32_t capacity, uint32_t& count);
bool GetProcessThreads(uint16_t process, uint16_t* threads, uint32_t capacity, uint32_t& count);
// The number of mappings the process holds of the module.
bool GetProcessModuleInfo(uint16_t process, uint16_t module, uint16_t& info);
