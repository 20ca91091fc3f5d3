/*
 * Converts a stopped thread's saved registers to and from a fixed little-endian byte block. Both
 * directions share one table of offsets, so moving a field there moves it for reading and writing
 * alike. A caller can fill the block from the thread, overlay new bytes and write it back, which
 * leaves the registers it did not overlay as they were.
 */
#include "debugserver/wd_register_block.h"

#include <cstring>

#include "debugserver/debug_thread.h"
#include "kernel/little_endian.h"

namespace {

// Offsets in the block.
enum : int {
    // Bytes 40 to 47 belong to no field and stay zero. Segment selectors take two bytes each, the
    // FPU selectors a four-byte slot.
    kEax = 0, kEbx = 4, kEcx = 8, kEdx = 12, kEsi = 16, kEdi = 20, kEbp = 24, kEsp = 28, kEip = 32, kEflags = 36,
    kCr3 = 48, kDs = 52, kEs = 54, kSs = 56, kCs = 58, kFs = 60, kGs = 62, kFpuControl = 64, kFpuStatus = 68,
    kFpuTag = 72, kFpuInstructionOffset = 76, kFpuInstructionSelector = 80, kFpuOperandOffset = 84,
    kFpuOperandSelector = 88, kFpuStack = 92,
};

// 0x0023 stays 0x23, while 0xFFFF becomes -1.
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
    WriteLe32(b + kEax, t.m_eax);
    WriteLe32(b + kEbx, t.m_ebx);
    WriteLe32(b + kEcx, t.m_ecx);
    WriteLe32(b + kEdx, t.m_edx);
    WriteLe32(b + kEsi, t.m_esi);
    WriteLe32(b + kEdi, t.m_edi);
    WriteLe32(b + kEbp, t.m_ebp);
    WriteLe32(b + kEsp, t.m_esp);
    WriteLe32(b + kEip, t.m_eip);
    WriteLe32(b + kEflags, t.m_eflags);
    WriteLe32(b + kCr3, t.m_cr3);
    WriteLe16(b + kDs, static_cast<uint16_t>(t.m_ds));
    WriteLe16(b + kEs, static_cast<uint16_t>(t.m_es));
    WriteLe16(b + kSs, static_cast<uint16_t>(t.m_ss));
    WriteLe16(b + kCs, t.m_cs);
    WriteLe16(b + kFs, static_cast<uint16_t>(t.m_fs));
    WriteLe16(b + kGs, static_cast<uint16_t>(t.m_gs));
    WriteLe32(b + kFpuControl, t.m_fpuControl);
    WriteLe32(b + kFpuStatus, t.m_fpuStatus);
    WriteLe32(b + kFpuTag, t.m_fpuTag);
    WriteLe32(b + kFpuInstructionOffset, t.m_fpuInstructionOffset);
    // The 16-bit selector is widened to fill its slot; WriteToThread keeps the low 16 bits, so a
    // round trip loses nothing.
    WriteLe32(b + kFpuInstructionSelector, static_cast<uint32_t>(SignExtend(t.m_fpuInstructionSelector)));
    WriteLe32(b + kFpuOperandOffset, t.m_fpuOperandOffset);
    WriteLe32(b + kFpuOperandSelector, static_cast<uint32_t>(SignExtend(t.m_fpuOperandSelector)));
    // The length is that of the thread's array, which must fit in the 212 bytes from offset 92 to
    // the end.
    std::memcpy(b + kFpuStack, t.m_fpuStack, sizeof t.m_fpuStack);
}

void TWdRegisterBlock::WriteToThread(TDebugThread& t) const
{
    const uint8_t* b = m_bytes;
    t.m_eax = ReadLe32(b + kEax);
    t.m_ebx = ReadLe32(b + kEbx);
    t.m_ecx = ReadLe32(b + kEcx);
    t.m_edx = ReadLe32(b + kEdx);
    t.m_esi = ReadLe32(b + kEsi);
    t.m_edi = ReadLe32(b + kEdi);
    t.m_ebp = ReadLe32(b + kEbp);
    t.m_esp = ReadLe32(b + kEsp);
    t.m_eip = ReadLe32(b + kEip);
    t.m_eflags = ReadLe32(b + kEflags);
    t.m_ds = SignExtend(ReadLe16(b + kDs));
    t.m_es = SignExtend(ReadLe16(b + kEs));
    t.m_ss = SignExtend(ReadLe16(b + kSs));
    t.m_cs = ReadLe16(b + kCs);
    t.m_fs = SignExtend(ReadLe16(b + kFs));
    t.m_gs = SignExtend(ReadLe16(b + kGs));
    t.m_fpuControl = ReadLe32(b + kFpuControl);
    t.m_fpuStatus = ReadLe32(b + kFpuStatus);
    t.m_fpuTag = ReadLe32(b + kFpuTag);
    t.m_fpuInstructionOffset = ReadLe32(b + kFpuInstructionOffset);
    t.m_fpuInstructionSelector = static_cast<uint16_t>(ReadLe32(b + kFpuInstructionSelector));
    t.m_fpuOperandOffset = ReadLe32(b + kFpuOperandOffset);
    t.m_fpuOperandSelector = static_cast<uint16_t>(ReadLe32(b + kFpuOperandSelector));
    std::memcpy(t.m_fpuStack, b + kFpuStack, sizeof t.m_fpuStack);
    // Stays last, so that it runs with all the fields above already set.
    t.WriteContext();
}
