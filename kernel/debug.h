#pragma once
#include <cstdint>

// The kernel's thread, program and module lists that the debugger reads
// (GetThreadSlotCount, GetThreadInfo, SuspendThread, GetProgramCount, ...).
#include "kernel/system_state.h"

// Debugging: a debuggee is a 32-bit x86 Linux program traced with ptrace, or a
// scripted one for tests (kernel/debug_script.h). Its handle is a process
// handle; its threads have 16-bit ids of their own. The kernel queues its
// events (codes below); the debuggee joins waits and is ready while an event
// is queued. Stops (exception, trace) keep every thread of the debuggee
// stopped until ContinueDebugThread; the other events are notices during
// which it runs on.
//
// Flat code and data are reached through the selectors kFlatCode and
// kFlatData (offset = linear address); contexts show them as CS, DS, ES and
// SS. An int3 is reported as a breakpoint exception with EIP at the 0xCC
// byte, a single step or a debug-register hit as trace vector 1, a signal as
// the exception code of its kind; the signal is delivered when the thread
// runs on.

enum class DebugEvent : uint32_t {
    Stopped = 0,
    Exception = 1,
    CreateThread = 2,
    CreateProcess = 3,
    TerminateThread = 4,
    TerminateProcess = 5,
    LoadDll = 6,
    FreeDll = 7,
    Trace = 8,
};

constexpr uint32_t kFlatCode = 0x1B3;
constexpr uint32_t kFlatData = 0x1BB;
constexpr uint32_t kDebugRecordSize = 64;   // GetDebugEventData's buffer
constexpr uint32_t kThreadContextSize = 0xD4; // Get/SetThreadContext's record

constexpr uint32_t kStartupException = 0x80000003; // also an int3
constexpr uint32_t kAccessViolation = 0xC0000005;

// Event records, as GetDebugEventData gives them.
#pragma pack(push, 1)
struct DebugExceptionRecord {
    uint32_t code;
    uint32_t reserved;
    uint32_t eip;
    uint16_t cs;
};
struct DebugCreateThreadRecord {
    uint32_t thread;
    uint32_t reserved;
    uint32_t eip;
    uint16_t cs;
};
struct DebugCreateProcessRecord {
    uint32_t flat;
    uint32_t module;
    uint32_t reserved8;
    uint32_t thread;
    uint32_t base;
    uint32_t size;
    uint32_t rva;
    uint32_t reserved28;
    uint32_t eip;
    uint16_t cs;
};
struct DebugLoadDllRecord {
    uint32_t flat;
    uint32_t module;
    uint32_t base;
    uint32_t size;
    uint32_t rva;
};
struct DebugFreeDllRecord {
    uint32_t module;
};
struct DebugTraceRecord {
    uint16_t vector;
};
struct DebugTerminateRecord {
    uint32_t exitCode;
};
#pragma pack(pop)

// Thread context record offsets (dwords unless noted).
namespace ContextField {
constexpr int Cr3 = 0x00, Eip = 0x04, Eflags = 0x08, Eax = 0x0C, Ecx = 0x10, Edx = 0x14, Ebx = 0x18,
              Esp = 0x1C, Ebp = 0x20, Esi = 0x24, Edi = 0x28;
constexpr int Es = 0x2C, Cs = 0x2E, Ss = 0x30, Ds = 0x32, Fs = 0x34, Gs = 0x36; // words
constexpr int FpuControl = 0x4E, FpuStatus = 0x52, FpuTag = 0x56, FpuOperandOffset = 0x5A,
              FpuOperandSelector = 0x5E, FpuInstructionOffset = 0x60, FpuInstructionSelector = 0x64,
              FpuStack = 0x66; // ST0 to ST7, 10 bytes each
} // namespace ContextField

// The run-time's debug start: starts the program (a Vorn path) stopped at
// its first instruction, traced; 0 on failure.
uint16_t SpawnProgramForDebug(const char* path, const char* arguments, const char* startDirectory);
// Traces a running program listed by GetProgramProcesses; the process handle
// itself then serves the debug services. 0 on failure.
uint16_t AttachProcessForDebug(uint16_t process);

bool AttachDebugProcess(uint16_t process, uint16_t module);
bool AddDebugToWait(uint16_t wait, uint16_t process, uintptr_t id);
// The oldest queued event; fails when none is queued.
bool GetDebugEvent(uint16_t process, uint32_t& code, uint32_t& thread);
// Its record (kDebugRecordSize bytes; zeros past the record).
bool GetDebugEventData(uint16_t process, void* buffer);
// Drops the oldest event.
bool ClearDebugEvent(uint16_t process);
// Resumes every thread of a stopped debuggee; `thread` single-steps when its
// context has the trap flag (0x100) set. Fails while it runs or after its end.
bool ContinueDebugThread(uint32_t thread, uint16_t process);
// The same for a thread stopped in device code.
bool GoDebugThread(uint32_t thread);
bool TraceDebugThread(uint32_t thread);
// The thread the kernel debugger has selected (0: none; never one here).
bool GetDebugThread(uint32_t& thread);
bool SelectNextDebugThread();
// Reads and writes through a thread of the debuggee; `done` counts the bytes
// before the first one that could not be reached.
bool ReadDebugMemory(uint32_t thread, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                     uint32_t& done);
bool WriteDebugMemory(uint32_t thread, uint32_t selector, uint32_t offset, const void* data, uint32_t count,
                      uint32_t& done);
// kThreadContextSize bytes; the thread must be stopped. Segment registers are
// not written.
bool GetThreadContext(uint32_t thread, void* record);
bool SetThreadContext(uint32_t thread, const void* record);
// Debug-register slots 0 to 3 of a thread, in force from its next resume.
bool SetHardwareBreak(uint32_t thread, uint32_t slot, uint32_t selector, uint32_t offset);
// A write watch of 1, 2, 4 or 8 bytes at an offset aligned to its size.
bool SetHardwareWatch(uint32_t thread, uint32_t slot, uint32_t selector, uint32_t offset, uint32_t size);
bool ClearHardwareBreak(uint32_t thread, uint32_t slot);
// Default operand size (16 or 32) and limit of a selector.
bool GetSelectorInfo(uint32_t selector, uint32_t& operandSize, uint32_t& limit);
// A device code segment: its name (into 256 bytes), code size, data selector
// and data size.
bool GetDeviceSegmentInfo(uint32_t selector, char* name, uint32_t& codeSize, uint32_t& dataSelector,
                          uint32_t& dataSize);
// Ends debugging: a debuggee that was started is killed and reaped, one that
// was attached is let go (debug registers cleared) and runs on.
bool EndDebugProcess(uint16_t process);
// Name of a module handle, cut to size - 1 bytes and terminated.
bool GetModuleName(uint32_t module, char* buffer, uint32_t size, uint32_t& length);
