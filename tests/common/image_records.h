#pragma once
#include <cstdint>
#include <string>

#include "tests/common/little_bytes.h"

// Builders of system image records for tests, written from the record layout
// itself: a 12-byte header {u32 signature, u32 size with the header, u16
// type, u16 CRC-16 of the data} and the data.

// CRC-16 with polynomial 0x1021, most significant bit first, from 0.
inline uint16_t ImageCrc(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

inline std::string ImageHeader(uint32_t size, uint16_t type, uint16_t crc, uint32_t signature = 0x5A1E75D4)
{
    std::string header;
    PutLittle(header, 0, signature, 4);
    PutLittle(header, 4, size, 4);
    PutLittle(header, 8, type, 2);
    PutLittle(header, 10, crc, 2);
    return header;
}

// A record of the type with its data and the data's CRC.
inline std::string ImageRecord(uint16_t type, const std::string& data)
{
    return ImageHeader(static_cast<uint32_t>(data.size() + 12), type, ImageCrc(data)) + data;
}

inline std::string ImageTerminator()
{
    return ImageHeader(0, 0xE5E5, 0);
}
