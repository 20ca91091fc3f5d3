#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the low `width` bytes of the value little-endian at `offset` of the
// bytes, growing them with zero bytes where they are shorter.
inline void PutLittle(std::string& bytes, size_t offset, uint64_t value, int width)
{
    if (bytes.size() < offset + static_cast<size_t>(width))
        bytes.resize(offset + static_cast<size_t>(width), '\0');
    for (int i = 0; i < width; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
