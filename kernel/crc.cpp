/*
 * Computes CRC-16 with a table made for the caller's polynomial, and CRC-32 through zlib. A CRC-16
 * table is built once, kept under a handle and looked up again for each calculation. Calculations
 * leave the table unchanged, so the running value stays with the caller.
 */
#include "kernel/crc.h"

#include "kernel/handle_lookup.h"
#include "kernel/service_call.h"

#include <array>
#include <cerrno>
#include <memory>

#include <zlib.h>

namespace {

struct Crc16 {
    std::array<uint16_t, 256> table;
};

} // namespace

bool CreateCrc(uint16_t polynomial, uint16_t& handle)
{
    if (ServiceFails(Gate::CreateCrc))
        return false;
    auto crc = std::make_shared<Crc16>();
    for (uint32_t i = 0; i < 256; ++i) {
        // Entry i is the register after byte i has passed through its top eight bits. With
        // polynomial 0x1021, i = 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the
        // eighth gives 0x1021.
        uint16_t value = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ polynomial : value << 1);
        crc->table[i] = value;
    }
    return StoreHandle(HandleType::kCrc, crc, handle);
}

bool DeleteCrc(uint16_t handle)
{
    if (ServiceFails(Gate::DeleteCrc))
        return false;
    return DropHandle(handle, HandleType::kCrc);
}

bool CalculateCrc(uint16_t handle, uint32_t start, const void* buffer, uint32_t length, uint32_t& crc)
{
    if (ServiceFails(Gate::CalculateCrc))
        return false;
    std::shared_ptr<Crc16> calculator;
    if (!LookupHandle(handle, HandleType::kCrc, calculator))
        return false;
    // A null buffer is accepted with length 0; the result is then the low 16 bits of the start.
    if (!buffer && length > 0)
        return HostFailure(EFAULT);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint16_t value = static_cast<uint16_t>(start);
    for (uint32_t i = 0; i < length; ++i)
        value = static_cast<uint16_t>((value << 8) ^ calculator->table[((value >> 8) ^ bytes[i]) & 0xFF]);
    crc = value;
    return true;
}

bool CalculateCrc32(uint32_t start, const void* buffer, uint32_t length, uint32_t& crc)
{
    if (ServiceFails(Gate::CalculateCrc32))
        return false;
    if (!buffer && length > 0)
        return HostFailure(EFAULT);
    // zlib takes and gives the complemented register; it answers 0 for no
    // buffer, whatever the start.
    crc = length == 0 ? ~start : static_cast<uint32_t>(::crc32(~start, static_cast<const Bytef*>(buffer), length));
    return true;
}
