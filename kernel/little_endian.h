#pragma once
// Internal to kernel/: little-endian fields of the records and files the
// kernel writes (thread state records, capture logs).
#include <cstdint>

inline void WriteLe16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteLe32(uint8_t* at, uint32_t value)
{
    WriteLe16(at, value);
    WriteLe16(at + 2, value >> 16);
}

inline void WriteLe64(uint8_t* at, uint64_t value)
{
    WriteLe32(at, static_cast<uint32_t>(value));
    WriteLe32(at + 4, static_cast<uint32_t>(value >> 32));
}
