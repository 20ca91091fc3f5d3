#pragma once
#include <cstdint>

#include "lib/string.h"

class TDebug;
class TDebugBreak;
class TDebugWatch;

// The engine's record of one debuggee thread: where and why it stopped and a
// copy of its registers, which the register requests read and write.
class TDebugThread {
public:
    // From a create-process record (thread +12, EIP +32, CS +36) or a
    // create-thread record (thread +0, EIP +8, CS +12).
    TDebugThread(TDebug* owner, const uint8_t* record, bool fromProcess);
    TDebugThread(const TDebugThread&) = delete;
    TDebugThread& operator=(const TDebugThread&) = delete;

    uint32_t GetId() const { return m_threadId; }
    const TString& GetName() const { return m_name; }
    const TString& GetExceptionText() const { return m_exceptionText; }
    bool IsStopped() const { return m_stopped != 0; }
    bool IsBreakHit() const { return m_breakHit != 0; }
    bool IsHardwareHit() const { return m_hardwareHit != 0; }
    bool IsException() const { return m_exception != 0; }
    void ClearBreakHit() { m_breakHit = 0; }
    // The kernel resumed the thread together with the one the engine resumed.
    void MarkRunning() { m_stopped = 0; }

    // 1 flat application code, 2 16-bit device code, 3 32-bit device code.
    int GetCodeKind() const;
    // The name from the kernel's thread list; unchanged when not listed.
    void ReadName();
    // Takes a stop from an exception record (code +0, EIP +8, CS +12) or a
    // trace record (vector +0).
    void SetException(const uint8_t* record);
    void SetTrap(const uint8_t* record);
    // Prepares a resume; `skipped` is a break at EIP whose byte is out and
    // which debug-register slot 0 serves meanwhile.
    void PrepareGo(TDebugBreak* skipped);
    void PrepareStep(TDebugBreak* skipped);
    // Loads the local breaks, then the watches, into the free slots.
    void LoadDebugRegisters(TDebugBreak* localBreaks, TDebugWatch* watches);
    // Hands the saved registers (not EIP, CS, CR3, FPU pointers) to the kernel.
    void WriteContext();

    // Stop address and saved context, as the register block reads and writes them.
    uint32_t m_eip = 0;
    uint16_t m_cs = 0;
    uint32_t m_cr3 = 0, m_eflags = 0, m_eax = 0, m_ecx = 0, m_edx = 0, m_ebx = 0, m_esp = 0, m_ebp = 0,
             m_esi = 0, m_edi = 0;
    int32_t m_es = 0, m_ss = 0, m_ds = 0, m_fs = 0, m_gs = 0;
    uint32_t m_fpuControl = 0, m_fpuStatus = 0, m_fpuTag = 0;
    uint32_t m_fpuOperandOffset = 0;
    uint16_t m_fpuOperandSelector = 0;
    uint32_t m_fpuInstructionOffset = 0;
    uint16_t m_fpuInstructionSelector = 0;
    uint8_t m_fpuStack[80] = {};

    TDebugThread* m_next = nullptr;

private:
    // Clears the slots and flags, reads the name and the context; false when
    // the context could not be read (the saved one then stays).
    bool BeginStop(uint8_t* context);
    void SaveContext(const uint8_t* context);
    // An exception stop: the text, the flag and a log line.
    void TakeException(const char* text);
    // Keeps the context when it was read; the thread is stopped.
    void EndStop(bool read, const uint8_t* context);
    // The common resume preparation; `trace` sets the trap flag, else clears it.
    void PrepareResume(TDebugBreak* skipped, bool trace);

    TString m_exceptionText;
    TString m_name;
    uint32_t m_threadId;
    TDebug* m_owner;
    int32_t m_slot0 = 0;
    int32_t m_stopped = 0;
    int32_t m_breakHit = 0;
    int32_t m_hardwareHit = 0;
    int32_t m_exception = 0;
};
