/*
 * Reads and writes 16-, 32- and 64-bit fields byte by byte, lowest byte first, so neither the
 * host's byte order nor alignment matters.
 */
#pragma once
#include <cstdint>

// Little-endian fields of disc structures (tables, headers, boot sectors).

inline uint16_t ReadLe16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t ReadLe32(const uint8_t* at)
{
    // The cast comes before the shift, since a promoted int could overflow when bit 15 moves to
    // bit 31.
    return ReadLe16(at) | static_cast<uint32_t>(ReadLe16(at + 2)) << 16;
}

inline uint64_t ReadLe64(const uint8_t* at)
{
    return ReadLe32(at) | static_cast<uint64_t>(ReadLe32(at + 4)) << 32;
}

// Only the low 16 bits of value are stored, which WriteLe32 relies on.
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
