/*
 * Moves dwords and words between raw debug records and integers with memcpy, so a field may be
 * unaligned; bytes keep host order, and the caller must keep offset plus field size inside the
 * record.
 */
#pragma once
#include <cstdint>
#include <cstring>

// Little-endian fields of the kernel's debug records, read by offset.
inline uint32_t RecordDword(const uint8_t* record, int offset)
{
    uint32_t value;
    std::memcpy(&value, record + offset, 4);
    return value;
}

inline uint16_t RecordWord(const uint8_t* record, int offset)
{
    uint16_t value;
    std::memcpy(&value, record + offset, 2);
    return value;
}

inline void PutRecordDword(uint8_t* record, int offset, uint32_t value) { std::memcpy(record + offset, &value, 4); }
inline void PutRecordWord(uint8_t* record, int offset, uint16_t value) { std::memcpy(record + offset, &value, 2); }
