#pragma once
#include <cstdint>
#include <string>

#include "tests/common/little_bytes.h"

// A raw crash record of one processor, written at the record's documented
// offsets: 16384 bytes, all zero until set.
class CrashRecord {
public:
    enum { kEip, kEflags, kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi };
    // Descriptor entries in record order; then the table registers.
    enum { kEs, kCs, kSs, kDs, kFs, kGs, kLdt, kTr, kGdt, kIdt };

    std::string m_bytes = std::string(16384, '\0');

    CrashRecord& ProcessorId(uint16_t id) { return Put(0x0A, id, 2); }
    // Word i of the eleven from 0x10 (CR0 is word 2, CR2 3, CR3 4, CR4 5).
    CrashRecord& Word(int i, uint32_t value) { return Put(0x10 + 4 * static_cast<size_t>(i), value, 4); }
    CrashRecord& Register(int slot, uint64_t value) { return Put(0x3C + 8 * static_cast<size_t>(slot), value, 8); }
    CrashRecord& Nesting(int16_t count) { return Put(0xCC, static_cast<uint16_t>(count), 2); }
    CrashRecord& Descriptor(int entry, uint16_t selector, uint8_t access, uint32_t base, uint32_t limit)
    {
        size_t at = entry == kGdt ? 0x12E : entry == kIdt ? 0x13A : 0xCE + 12 * static_cast<size_t>(entry);
        Put(at, selector, 2);
        Put(at + 2, access, 1);
        Put(at + 4, base, 4);
        return Put(at + 8, limit, 4);
    }
    CrashRecord& ThreadCount(int16_t count) { return Put(0x146, static_cast<uint16_t>(count), 2); }
    CrashRecord& Thread(int i, uint16_t id, int16_t priority, int16_t state, int16_t processor, int16_t waitProcessor,
                        const std::string& name)
    {
        size_t at = 0x148 + 42 * static_cast<size_t>(i);
        Put(at, id, 2);
        Put(at + 2, static_cast<uint16_t>(priority), 2);
        Put(at + 4, static_cast<uint16_t>(state), 2);
        Put(at + 6, static_cast<uint16_t>(processor), 2);
        Put(at + 8, static_cast<uint16_t>(waitProcessor), 2);
        m_bytes.replace(at + 10, name.size(), name);
        return *this;
    }
    // Bytes of the stack page from its offset.
    CrashRecord& Stack(size_t offset, const std::string& bytes)
    {
        m_bytes.replace(0x1000 + offset, bytes.size(), bytes);
        return *this;
    }
    CrashRecord& Event(int slot, uint64_t time, uint16_t type, uint16_t process, uint32_t data)
    {
        size_t at = 0x2000 + 16 * static_cast<size_t>(slot);
        Put(at, time, 8);
        Put(at + 8, type, 2);
        Put(at + 10, process, 2);
        return Put(at + 12, data, 4);
    }

private:
    CrashRecord& Put(size_t offset, uint64_t value, int width)
    {
        PutLittle(m_bytes, offset, value, width);
        return *this;
    }
};
