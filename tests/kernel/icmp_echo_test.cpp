/*
 * Checks the ICMP checksum, the echo request built from it and the test that decides whether a
 * packet answers that request. Replies are made by turning a real request into its answer, so that
 * each refused packet differs from a good one in a single known way.
 */
#include "kernel/icmp_echo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The reply a host sends to `request`, behind an IPv4 header when asked.
std::vector<uint8_t> ReplyTo(std::vector<uint8_t> message, bool withIpHeader, uint16_t identifier)
{
    message[0] = 0;
    // The checksum field must be zero while the sum is taken, since the sum covers it too.
    message[2] = message[3] = 0;
    message[4] = static_cast<uint8_t>(identifier >> 8);
    message[5] = static_cast<uint8_t>(identifier);
    uint16_t checksum = InternetChecksum(message.data(), message.size());
    message[2] = static_cast<uint8_t>(checksum >> 8);
    message[3] = static_cast<uint8_t>(checksum);
    if (withIpHeader) {
        // Six words of four bytes make 24, longer than the usual 20, so a reader that assumes a
        // fixed header size would miss the message.
        std::vector<uint8_t> ip(24, 0);
        ip[0] = 0x46; // version 4, six words with options
        message.insert(message.begin(), ip.begin(), ip.end());
    }
    return message;
}

} // namespace

TEST(IcmpEcho, ChecksumOfAKnownMessage)
{
    // An echo request with identifier 1, sequence 1 and no payload.
    const uint8_t message[] = {8, 0, 0, 0, 0, 1, 0, 1};
    // 0x0800 + 0x0001 + 0x0001 is 0x0802, and its complement is 0xF7FD.
    EXPECT_EQ(InternetChecksum(message, sizeof message), 0xF7FD);
    const uint8_t odd[] = {0xFF, 0xFF, 0x01};
    // The odd last byte counts as 0x0100. 0xFFFF + 0x0100 is 0x100FF, the carry folds back to give
    // 0x0100, and the complement is 0xFEFF.
    EXPECT_EQ(InternetChecksum(odd, sizeof odd), 0xFEFF);
    std::vector<uint8_t> request = BuildEchoRequest(0x1234, 7, {1, 2, 3});
    // A message that contains its own correct checksum sums to 0xFFFF, so the result is 0.
    EXPECT_EQ(InternetChecksum(request.data(), request.size()), 0);
    EXPECT_EQ(request.size(), 11u);
}

TEST(IcmpEcho, RepliesToTheRequest)
{
    const std::vector<uint8_t> request = BuildEchoRequest(0x1234, 7, {'p', 'i', 'n', 'g'});
    std::vector<uint8_t> corrupt = ReplyTo(request, false, 0x1234);
    // The payload changes after the checksum was set, so the two no longer agree.
    corrupt.back() ^= 1;
    std::vector<uint8_t> otherSequence = BuildEchoRequest(0x1234, 8, {'p', 'i', 'n', 'g'});
    std::vector<uint8_t> badIp = ReplyTo(request, true, 0x1234);
    // The low four bits now claim 15 words, or 60 bytes, but the packet has only 24 + 12 = 36.
    badIp[0] = 0x4F; // a header longer than the packet
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool withIpHeader;
        bool checkIdentifier;
        bool reply;
    } cases[] = {
        {"raw reply", ReplyTo(request, true, 0x1234), true, true, true},
        {"datagram reply with the host's identifier", ReplyTo(request, false, 0x9999), false, false, true},
        {"raw reply of another identifier", ReplyTo(request, true, 0x9999), true, true, false},
        {"our own request looped back", request, false, true, false},
        {"bad checksum", corrupt, false, false, false},
        {"another sequence number", ReplyTo(otherSequence, false, 0x1234), false, true, false},
        {"IP header past the end", badIp, true, true, false},
        {"cut short", std::vector<uint8_t>(request.begin(), request.begin() + 6), false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEchoReply(c.packet.data(), c.packet.size(), c.withIpHeader, c.checkIdentifier, request), c.reply)
            << c.what;
}
