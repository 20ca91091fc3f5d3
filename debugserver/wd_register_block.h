#pragma once
#include <cstdint>

class TDebugThread;

// The 304-byte register block of ReadReg and WriteReg.
class TWdRegisterBlock {
public:
    static constexpr uint32_t kSize = 304;

    TWdRegisterBlock() { Clear(); }
    void Clear();
    // From the thread's stop address and saved context.
    void ReadFromThread(const TDebugThread& thread);
    // Back into the thread (not CR0, CR2, CR3, XMM, MXCSR), then to the kernel.
    void WriteToThread(TDebugThread& thread) const;

    uint8_t m_bytes[kSize];
};
