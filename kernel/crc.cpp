#include "kernel/crc.h"

#include "kernel/handle_lookup.h"
#include "kernel/service_call.h"

#include <array>
#include <cerrno>
#include <memory>

namespace {

struct Crc16 {
    std::array<uint16_t, 256> table;
};

std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

} // namespace

bool CreateCrc(uint16_t polynomial, uint16_t& handle)
{
    if (ServiceFails(Gate::CreateCrc))
        return false;
    auto crc = std::make_shared<Crc16>();
    for (uint32_t i = 0; i < 256; ++i) {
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
    static const std::array<uint32_t, 256> kTable = MakeCrc32Table();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t value = start;
    for (uint32_t i = 0; i < length; ++i)
        value = (value >> 8) ^ kTable[(value ^ bytes[i]) & 0xFF];
    crc = ~value;
    return true;
}
