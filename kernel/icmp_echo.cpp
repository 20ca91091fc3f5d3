/*
 * Builds ICMP echo requests and recognises the replies to them. IsEchoReply compares a packet with
 * the request's own bytes, so it needs the message as BuildEchoRequest returned it.
 */
#include "kernel/icmp_echo.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;

} // namespace

uint16_t InternetChecksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Adds the carries back in, as a one's complement sum needs: 0x1FFFF becomes 0x10000 and then
    // 1, hence the loop.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> BuildEchoRequest(uint16_t identifier, uint16_t sequence, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> message(kHeaderSize + payload.size());
    message[0] = kEchoRequest;
    message[4] = static_cast<uint8_t>(identifier >> 8);
    message[5] = static_cast<uint8_t>(identifier);
    message[6] = static_cast<uint8_t>(sequence >> 8);
    message[7] = static_cast<uint8_t>(sequence);
    std::copy(payload.begin(), payload.end(), message.begin() + kHeaderSize);
    // The checksum bytes are still zero here, as the sum requires. The words 0800, 0000, 1234 and
    // 0001 add up to 1A35, which gives E5CA.
    uint16_t checksum = InternetChecksum(message.data(), message.size());
    message[2] = static_cast<uint8_t>(checksum >> 8);
    message[3] = static_cast<uint8_t>(checksum);
    return message;
}

bool IsEchoReply(const uint8_t* packet, size_t size, bool withIpHeader, bool checkIdentifier,
                 const std::vector<uint8_t>& request)
{
    if (withIpHeader) {
        if (size < 20 || packet[0] >> 4 != 4)
            return false;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
        size_t ipHeader = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (ipHeader < 20 || ipHeader > size)
            return false;
        packet += ipHeader;
        size -= ipHeader;
    }
    // Equal sizes keep the comparisons below inside the request.
    if (size != request.size() || size < kHeaderSize || packet[0] != kEchoReply || packet[1] != 0 ||
        InternetChecksum(packet, size) != 0)
        return false;
    if (checkIdentifier && std::memcmp(packet + 4, request.data() + 4, 2) != 0)
        return false;
    return std::memcmp(packet + 6, request.data() + 6, size - 6) == 0;
}
