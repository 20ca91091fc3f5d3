#pragma once
#include <cstdint>

// The kernel's CRC-16 calculator for one polynomial.
class TCrc {
public:
    explicit TCrc(uint16_t polynomial);
    virtual ~TCrc();
    TCrc(const TCrc&) = delete;
    TCrc& operator=(const TCrc&) = delete;

    // The CRC of the buffer continuing from `start` (0 for a new CRC), as
    // the kernel answers it; 0 when the calculator was not created.
    uint32_t Calculate(uint32_t start, const void* buffer, uint32_t length);

private:
    uint32_t m_handle;
};
