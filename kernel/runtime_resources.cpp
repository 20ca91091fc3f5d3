/*
 * Copies string and raw resources into caller buffers. Both loaders reject a null buffer or
 * non-positive size before asking GetResource for a pointer and byte count, so 0 means bad
 * arguments, a failed lookup or nothing to copy.
 */
#include "kernel/runtime_resources.h"

#include "kernel/resources.h"
#include "kernel/utf8.h"

#include <cstring>

int LoadStringResource(uint32_t module, uint32_t id, char* buffer, int size)
{
    const void* data = nullptr;
    uint32_t bytes = 0;
    if (!buffer || size <= 0 || !GetResource(module, kStringResource, id, data, bytes))
        return 0;
    // The units are read bytewise, as the table need not be aligned.
    const unsigned char* raw = static_cast<const unsigned char*>(data);
    // An odd last byte is ignored: 5 bytes give 2 units.
    uint32_t count = bytes / 2;
    auto unit = [raw](uint32_t i) {
        uint16_t u;
        std::memcpy(&u, raw + 2 * i, sizeof u);
        return u;
    };
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = unit(i);
        // Testing i + 1 first keeps the look-ahead inside the data. D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600, and ++i consumes the second unit.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(++i) - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        unsigned char utf8[4];
        int length = EncodeUtf8(code, utf8);
        // With 1 byte left, a 2-byte character is passed over but a later ASCII one still fits.
        if (length > size - written)
            continue;
        std::memcpy(buffer + written, utf8, static_cast<size_t>(length));
        written += length;
    }
    return written;
}

int LoadBinaryResource(uint32_t module, uint32_t id, void* buffer, int max)
{
    const void* data = nullptr;
    uint32_t bytes = 0;
    if (!buffer || max <= 0 || !GetResource(module, kBinaryResource, id, data, bytes))
        return 0;
    // max is positive here, so the cast keeps its value and the length fits an int.
    uint32_t length = bytes < static_cast<uint32_t>(max) ? bytes : static_cast<uint32_t>(max);
    std::memcpy(buffer, data, length);
    return static_cast<int>(length);
}
