#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian fields of the records, tables and headers the programs read
// and write (disc tables and boot sectors, crash and thread records, captures).

inline uint16_t ReadLe16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t ReadLe32(const uint8_t* at)
{
    return ReadLe16(at) | static_cast<uint32_t>(ReadLe16(at + 2)) << 16;
}

inline uint64_t ReadLe64(const uint8_t* at)
{
    return ReadLe32(at) | static_cast<uint64_t>(ReadLe32(at + 4)) << 32;
}

inline int32_t ReadLeSigned16(const uint8_t* at)
{
    return static_cast<int16_t>(ReadLe16(at));
}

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

// Writes the low `width` bytes of the value at `offset`, growing the data
// (with zero bytes) when it is shorter.
inline void PutLittle(std::vector<uint8_t>& data, size_t offset, uint64_t value, int width)
{
    if (data.size() < offset + static_cast<size_t>(width))
        data.resize(offset + static_cast<size_t>(width), 0);
    for (int i = 0; i < width; ++i)
        data[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

inline void AppendLittle(std::vector<uint8_t>& data, uint64_t value, int width)
{
    PutLittle(data, data.size(), value, width);
}
