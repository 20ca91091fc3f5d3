#include "debugserver/wd_register_block.h"

#include <cstring>

#include "debugserver/debug_records.h"
#include "debugserver/debug_thread.h"

namespace {

// Offsets in the block.
enum : int {
    kEax = 0, kEbx = 4, kEcx = 8, kEdx = 12, kEsi = 16, kEdi = 20, kEbp = 24, kEsp = 28, kEip = 32, kEflags = 36,
    kCr3 = 48, kDs = 52, kEs = 54, kSs = 56, kCs = 58, kFs = 60, kGs = 62, kFpuControl = 64, kFpuStatus = 68,
    kFpuTag = 72, kFpuInstructionOffset = 76, kFpuInstructionSelector = 80, kFpuOperandOffset = 84,
    kFpuOperandSelector = 88, kFpuStack = 92,
};

int32_t SignExtend(uint16_t selector) { return static_cast<int16_t>(selector); }

} // namespace

void TWdRegisterBlock::Clear()
{
    std::memset(m_bytes, 0, sizeof m_bytes);
}

void TWdRegisterBlock::ReadFromThread(const TDebugThread& t)
{
    Clear();
    uint8_t* b = m_bytes;
    PutRecordDword(b, kEax, t.m_eax);
    PutRecordDword(b, kEbx, t.m_ebx);
    PutRecordDword(b, kEcx, t.m_ecx);
    PutRecordDword(b, kEdx, t.m_edx);
    PutRecordDword(b, kEsi, t.m_esi);
    PutRecordDword(b, kEdi, t.m_edi);
    PutRecordDword(b, kEbp, t.m_ebp);
    PutRecordDword(b, kEsp, t.m_esp);
    PutRecordDword(b, kEip, t.m_eip);
    PutRecordDword(b, kEflags, t.m_eflags);
    PutRecordDword(b, kCr3, t.m_cr3);
    PutRecordWord(b, kDs, static_cast<uint16_t>(t.m_ds));
    PutRecordWord(b, kEs, static_cast<uint16_t>(t.m_es));
    PutRecordWord(b, kSs, static_cast<uint16_t>(t.m_ss));
    PutRecordWord(b, kCs, t.m_cs);
    PutRecordWord(b, kFs, static_cast<uint16_t>(t.m_fs));
    PutRecordWord(b, kGs, static_cast<uint16_t>(t.m_gs));
    PutRecordDword(b, kFpuControl, t.m_fpuControl);
    PutRecordDword(b, kFpuStatus, t.m_fpuStatus);
    PutRecordDword(b, kFpuTag, t.m_fpuTag);
    PutRecordDword(b, kFpuInstructionOffset, t.m_fpuInstructionOffset);
    PutRecordDword(b, kFpuInstructionSelector, static_cast<uint32_t>(SignExtend(t.m_fpuInstructionSelector)));
    PutRecordDword(b, kFpuOperandOffset, t.m_fpuOperandOffset);
    PutRecordDword(b, kFpuOperandSelector, static_cast<uint32_t>(SignExtend(t.m_fpuOperandSelector)));
    std::memcpy(b + kFpuStack, t.m_fpuStack, sizeof t.m_fpuStack);
}

void TWdRegisterBlock::WriteToThread(TDebugThread& t) const
{
    const uint8_t* b = m_bytes;
    t.m_eax = RecordDword(b, kEax);
    t.m_ebx = RecordDword(b, kEbx);
    t.m_ecx = RecordDword(b, kEcx);
    t.m_edx = RecordDword(b, kEdx);
    t.m_esi = RecordDword(b, kEsi);
    t.m_edi = RecordDword(b, kEdi);
    t.m_ebp = RecordDword(b, kEbp);
    t.m_esp = RecordDword(b, kEsp);
    t.m_eip = RecordDword(b, kEip);
    t.m_eflags = RecordDword(b, kEflags);
    t.m_ds = SignExtend(RecordWord(b, kDs));
    t.m_es = SignExtend(RecordWord(b, kEs));
    t.m_ss = SignExtend(RecordWord(b, kSs));
    t.m_cs = RecordWord(b, kCs);
    t.m_fs = SignExtend(RecordWord(b, kFs));
    t.m_gs = SignExtend(RecordWord(b, kGs));
    t.m_fpuControl = RecordDword(b, kFpuControl);
    t.m_fpuStatus = RecordDword(b, kFpuStatus);
    t.m_fpuTag = RecordDword(b, kFpuTag);
    t.m_fpuInstructionOffset = RecordDword(b, kFpuInstructionOffset);
    t.m_fpuInstructionSelector = static_cast<uint16_t>(RecordDword(b, kFpuInstructionSelector));
    t.m_fpuOperandOffset = RecordDword(b, kFpuOperandOffset);
    t.m_fpuOperandSelector = static_cast<uint16_t>(RecordDword(b, kFpuOperandSelector));
    std::memcpy(t.m_fpuStack, b + kFpuStack, sizeof t.m_fpuStack);
    t.WriteContext();
}
