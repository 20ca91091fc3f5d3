/*
 * Keeps one thread's stop state and register copy in step with the kernel. A stop enters through
 * SetException or SetTrap; both call BeginStop, sort out the cause and finish with EndStop, which
 * saves the context and marks the thread stopped. While it is stopped, edited registers go back
 * through WriteContext. A resume starts with PrepareGo or PrepareStep, which set EFLAGS and slot
 * 0, and LoadDebugRegisters may then fill the remaining slots.
 */
#include "debugserver/debug_thread.h"

#include <cstring>

#include "debugserver/debug.h"
#include "debugserver/debug_break.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"

namespace {

// With this EFLAGS bit set the processor raises a debug exception after one instruction.
constexpr uint32_t kTrapFlag = 0x100;
// This EFLAGS bit makes the processor ignore an instruction breakpoint for the next instruction.
constexpr uint32_t kResumeFlag = 0x10000;

struct StopText {
    uint32_t key;
    const char* text;
};

// Exception codes and their texts; a code not listed is a protection fault.
constexpr StopText kExceptionTexts[] = {
    {0xC0000005, "Access violation"},      {0xC0000017, "No memory"},
    {0xC000001D, "Illegal instruction"},   {0xC0000025, "Noncontinuable exception"},
    {0xC000008C, "Array bounds exceeded"}, {0xC000008D, "Float denormal operand"},
    {0xC000008E, "Float divide by zero"},  {0xC000008F, "Float inexact result"},
    {0xC0000090, "Float invalid operation"}, {0xC0000091, "Float overflow"},
    {0xC0000092, "Float stack check"},     {0xC0000093, "Float underflow"},
    {0xC0000094, "Integer divide by zero"}, {0xC0000095, "Integer overflow"},
    {0xC0000096, "Priviliged instruction"}, {0xC00000FD, "Stack overflow"},
    {0xC000013A, "Control-C exit"},
};

// Fault vectors of trace records and their texts; 1 is a hardware hit.
constexpr StopText kVectorTexts[] = {
    {0, "Integer divide by zero"}, {3, "Software breakpoint"}, {4, "Integer overflow"},
    {5, "Array bounds exceeded"},  {6, "Illegal instruction"}, {7, "Float invalid operation"},
    {10, "Invalid TSS"},           {11, "Segment not present"}, {12, "Stack overflow"},
};

// Serves both tables with the same fallback: vector 13 is not listed, so it gives "Protection
// fault".
template <size_t N>
const char* FindText(const StopText (&table)[N], uint32_t key)
{
    for (const StopText& entry : table)
        if (entry.key == key)
            return entry.text;
    return "Protection fault";
}

int32_t SignExtend(uint16_t selector) { return static_cast<int16_t>(selector); }

} // namespace

TDebugThread::TDebugThread(TDebug* owner, const uint8_t* record, bool fromProcess)
    : m_threadId(ReadLe32(record + (fromProcess ? 12 : 0))), m_owner(owner)
{
    m_eip = ReadLe32(record + (fromProcess ? 32 : 8));
    m_cs = ReadLe16(record + (fromProcess ? 36 : 12));
    ReadName();
}

int TDebugThread::GetCodeKind() const
{
    // These are the flat and segmented code selectors that TDebugModule assigns, so they need no
    // kernel query.
    if (m_cs == 0x1B3 || m_cs == 0x2E3)
        return 1;
    uint32_t size = 0, limit = 0;
    // A selector the kernel cannot describe counts as 16-bit. After that the limit is tested
    // before the size, so a segment spanning all 4 GB is flat whatever its size says.
    if (!GetSelectorInfo(m_cs, size, limit))
        return 2;
    if (limit == 0xFFFFFFFF)
        return 1;
    return size == 32 ? 3 : 2;
}

void TDebugThread::ReadName()
{
    uint32_t count = 0;
    // Without a count, 256 slots are probed; slots that cannot be read are skipped.
    if (!GetThreadSlotCount(count))
        count = 256;
    uint8_t record[kThreadInfoSize];
    for (uint32_t slot = 0; slot < count; ++slot) {
        if (!GetThreadInfo(slot, record))
            continue;
        // The list holds ids in 16 bits, so they are widened with their sign before the compare:
        // 0xFFFF matches a thread id of 0xFFFFFFFF.
        if (SignExtend(ReadLe16(record + ThreadInfoField::Id)) != static_cast<int32_t>(m_threadId))
            continue;
        // The field is 20 bytes and may be padded, so the copy is bounded, then cut at the first
        // null and stripped of trailing spaces: "MAIN" plus 16 spaces ends with length 4.
        TString name(reinterpret_cast<const char*>(record + ThreadInfoField::Name), 20);
        int32_t length = static_cast<int32_t>(std::strlen(name.GetData()));
        while (length > 0 && name.GetChar(length - 1) == ' ')
            --length;
        name.Substring(m_name, length, 0, 0);
        return;
    }
}

bool TDebugThread::BeginStop(uint8_t* context)
{
    // Takes out what PrepareResume and LoadDebugRegisters put in for the run; the next resume
    // loads the slots afresh.
    for (uint32_t slot = 0; slot < 4; ++slot)
        ClearHardwareBreak(m_threadId, slot);
    m_breakHit = m_hardwareHit = m_exception = 0;
    ReadName();
    return GetThreadContext(m_threadId, context);
}

namespace {

// Registers that go between the kernel's context record and the saved context
// in both directions.
struct DwordField {
    int offset;
    uint32_t TDebugThread::*field;
};
// A row here is both saved at a stop and written back by WriteContext. Registers that must not be
// written back, such as CR3, are copied separately in SaveContext.
constexpr DwordField kDwordFields[] = {
    {ContextField::Eflags, &TDebugThread::m_eflags}, {ContextField::Eax, &TDebugThread::m_eax},
    {ContextField::Ecx, &TDebugThread::m_ecx},       {ContextField::Edx, &TDebugThread::m_edx},
    {ContextField::Ebx, &TDebugThread::m_ebx},       {ContextField::Esp, &TDebugThread::m_esp},
    {ContextField::Ebp, &TDebugThread::m_ebp},       {ContextField::Esi, &TDebugThread::m_esi},
    {ContextField::Edi, &TDebugThread::m_edi},       {ContextField::FpuControl, &TDebugThread::m_fpuControl},
    {ContextField::FpuStatus, &TDebugThread::m_fpuStatus}, {ContextField::FpuTag, &TDebugThread::m_fpuTag},
};
struct SelectorField {
    int offset;
    int32_t TDebugThread::*field;
};
// Selectors are kept sign-extended, and WriteContext cuts them to 16 bits again: 0x8003 is held as
// 0xFFFF8003 and goes back as 0x8003.
constexpr SelectorField kSelectorFields[] = {
    {ContextField::Es, &TDebugThread::m_es}, {ContextField::Ss, &TDebugThread::m_ss},
    {ContextField::Ds, &TDebugThread::m_ds}, {ContextField::Fs, &TDebugThread::m_fs},
    {ContextField::Gs, &TDebugThread::m_gs},
};

} // namespace

void TDebugThread::SaveContext(const uint8_t* c)
{
    for (const DwordField& f : kDwordFields)
        this->*f.field = ReadLe32(c + f.offset);
    for (const SelectorField& f : kSelectorFields)
        this->*f.field = SignExtend(ReadLe16(c + f.offset));
    m_cr3 = ReadLe32(c + ContextField::Cr3);
    m_fpuOperandOffset = ReadLe32(c + ContextField::FpuOperandOffset);
    m_fpuOperandSelector = ReadLe16(c + ContextField::FpuOperandSelector);
    m_fpuInstructionOffset = ReadLe32(c + ContextField::FpuInstructionOffset);
    m_fpuInstructionSelector = ReadLe16(c + ContextField::FpuInstructionSelector);
    std::memcpy(m_fpuStack, c + ContextField::FpuStack, sizeof m_fpuStack);
}

void TDebugThread::TakeException(const char* text)
{
    m_exceptionText = text;
    m_exception = 1;
    m_owner->Log(text);
}

void TDebugThread::EndStop(bool read, const uint8_t* context)
{
    if (read)
        SaveContext(context);
    m_stopped = 1;
}

void TDebugThread::SetException(const uint8_t* record)
{
    uint8_t context[kThreadContextSize];
    bool read = BeginStop(context);
    // The stop address comes from the record, so it is known even when the context could not be
    // read.
    m_eip = ReadLe32(record + 8);
    m_cs = ReadLe16(record + 12);
    uint32_t code = ReadLe32(record);
    uint8_t byte = 0;
    uint32_t done = 0;
    // A break instruction under EIP outranks the reported code: an access violation code with 0xCC
    // at EIP is still taken as a break hit.
    if (ReadDebugMemory(m_threadId, m_cs, m_eip, &byte, 1, done) && done == 1 && byte == 0xCC)
        code = 0x80000003;
    if (code == 0x80000003) {
        m_breakHit = 1;
    } else if (code == 0x80000004) {
        m_hardwareHit = 1;
    } else {
        TakeException(FindText(kExceptionTexts, code));
    }
    EndStop(read, context);
}

void TDebugThread::SetTrap(const uint8_t* record)
{
    uint8_t context[kThreadContextSize];
    bool read = BeginStop(context);
    // The trace record is used for its vector only, so the address comes from the context; if that
    // was not read, the previous address stays.
    if (read) {
        m_eip = ReadLe32(context + ContextField::Eip);
        m_cs = ReadLe16(context + ContextField::Cs);
    }
    uint16_t vector = ReadLe16(record);
    // Vector 1 is the processor's debug exception, raised for a finished single step as well as
    // for a debug register. It is not flagged as an exception and writes no log line.
    if (vector == 1) {
        m_exceptionText = "Hardware breakpoint";
        m_hardwareHit = 1;
    } else {
        TakeException(FindText(kVectorTexts, vector));
    }
    EndStop(read, context);
}

void TDebugThread::PrepareResume(TDebugBreak* skipped, bool trace)
{
    m_stopped = 0;
    uint8_t context[kThreadContextSize];
    bool read = GetThreadContext(m_threadId, context);
    uint32_t eflags = read ? ReadLe32(context + ContextField::Eflags) : 0;
    uint32_t changed = eflags;
    // Tells LoadDebugRegisters that slot 0 is taken, so it starts at slot 1.
    m_slot0 = skipped ? 1 : 0;
    // Slot 0 breaks at the very address the thread resumes from; without the resume flag it would
    // stop there again before running the instruction.
    if (skipped)
        changed |= kResumeFlag;
    // From EFLAGS 0x202, a step gives 0x302, or 0x10302 with a skipped break. A go without one
    // stays at 0x202, so nothing is written.
    changed = trace ? changed | kTrapFlag : changed & ~kTrapFlag;
    // A context that could not be read is never written back.
    if (read && changed != eflags) {
        WriteLe32(context + ContextField::Eflags, changed);
        SetThreadContext(m_threadId, context);
    }
    if (skipped)
        SetHardwareBreak(m_threadId, 0, skipped->m_selector, skipped->m_offset);
}

void TDebugThread::PrepareGo(TDebugBreak* skipped) { PrepareResume(skipped, false); }

void TDebugThread::PrepareStep(TDebugBreak* skipped) { PrepareResume(skipped, true); }

// Stops at four slots and leaves the rest unloaded. With slot 0 taken, two local breaks and two
// watches, the breaks get slots 1 and 2, the first watch gets 3 and the second gets none.
void TDebugThread::LoadDebugRegisters(TDebugBreak* localBreaks, TDebugWatch* watches)
{
    uint32_t slot = m_slot0 ? 1 : 0;
    for (TDebugBreak* b = localBreaks; b && slot < 4; b = b->m_next)
        SetHardwareBreak(m_threadId, slot++, b->m_selector, b->m_offset);
    for (TDebugWatch* w = watches; w && slot < 4; w = w->m_next)
        SetHardwareWatch(m_threadId, slot++, w->m_selector, w->m_offset, w->m_size);
}

void TDebugThread::WriteContext()
{
    uint8_t c[kThreadContextSize];
    // Starts from the kernel's current context, so the fields outside the tables and the FPU stack
    // go back unchanged. If it cannot be read, nothing is written.
    if (!GetThreadContext(m_threadId, c))
        return;
    for (const DwordField& f : kDwordFields)
        WriteLe32(c + f.offset, this->*f.field);
    for (const SelectorField& f : kSelectorFields)
        WriteLe16(c + f.offset, static_cast<uint16_t>(this->*f.field));
    std::memcpy(c + ContextField::FpuStack, m_fpuStack, sizeof m_fpuStack);
    SetThreadContext(m_threadId, c);
}
