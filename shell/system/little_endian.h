#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian numbers in the records the system commands read and build.

inline uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t Little32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(Little16(bytes)) | static_cast<uint32_t>(Little16(bytes + 2)) << 16;
}

inline uint64_t Little64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(Little32(bytes)) | static_cast<uint64_t>(Little32(bytes + 4)) << 32;
}

inline int32_t LittleSigned16(const uint8_t* bytes)
{
    return static_cast<int16_t>(Little16(bytes));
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
