/*
 * Checks the conversion between Unix time in nanoseconds and 64-bit NTP timestamps, and the tests
 * a server's reply must pass before its clock offset is used. No network is involved: replies are
 * built as bytes from a real request, and the table changes one property at a time.
 */
#include "kernel/sntp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int64_t kSecond = 1000000000;

void PutBig64(uint8_t* bytes, uint64_t value)
{
    // Fills from the last byte backwards, which puts the most significant byte first as NTP does.
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

} // namespace

TEST(Sntp, TimestampsOfBothEras)
{
    struct Case {
        int64_t unixSeconds;
        uint64_t ntpSeconds;
    } cases[] = {
        {0, 2208988800u},          // 1970
        {1706702400, 3915691200u}, // 2024-01-31 12:00
        {2085978495, 4294967295u}, // the last second of era 0 (2036-02-07)
        {2085978496, 0},           // the first of era 1
        {2208988800, 123010304u},  // 2040
    };
    for (const Case& c : cases) {
        // The low 32 bits are a binary fraction of a second: a quarter is exactly 0x40000000, so
        // the way back loses nothing.
        uint64_t timestamp = ToNtpTimestamp(c.unixSeconds * kSecond + kSecond / 4);
        EXPECT_EQ(timestamp >> 32, c.ntpSeconds) << c.unixSeconds;
        EXPECT_EQ(timestamp & 0xFFFFFFFFu, 0x40000000u) << c.unixSeconds;
        EXPECT_EQ(FromNtpTimestamp(timestamp), c.unixSeconds * kSecond + kSecond / 4) << c.unixSeconds;
    }
}

TEST(Sntp, RepliesThatAnswerTheRequest)
{
    const int64_t sent = 1706702400 * kSecond;
    uint8_t request[kNtpPacketSize];
    BuildNtpRequest(sent, request);
    EXPECT_EQ(request[0], 0x23); // version 4, client
    // The transmit time sits in bytes 40 to 47, highest byte first.
    EXPECT_EQ(ToNtpTimestamp(sent) >> 56, request[40]);

    // A server 100 s ahead that answers after 10 ms on our clock.
    auto reply = [&](uint8_t first, uint8_t stratum) {
        std::string bytes(kNtpPacketSize, '\0');
        auto* b = reinterpret_cast<uint8_t*>(bytes.data());
        // The first byte packs leap indicator, version and mode in 2, 3 and 3 bits: 0x24 is leap
        // 0, version 4, mode 4 for a server, and 0xE4 differs only in leap 3.
        b[0] = first;
        b[1] = stratum;
        // A server echoes the client's transmit time in bytes 24 to 31, which ties the reply to
        // this request.
        std::memcpy(b + 24, request + 40, 8);
        // Received 4 ms and answered 6 ms after sending, on a clock 100 s ahead. With arrival at
        // 10 ms the offset is (100.004 + 99.996) / 2 = 100 s.
        PutBig64(b + 32, ToNtpTimestamp(sent + 100 * kSecond + 4000000));
        PutBig64(b + 40, ToNtpTimestamp(sent + 100 * kSecond + 6000000));
        return bytes;
    };
    std::string good = reply(0x24, 2);
    std::string otherRequest = good;
    // One flipped bit in the echoed time is enough to make it a foreign reply.
    otherRequest[31] ^= 1;
    std::string noTime = good;
    std::memset(noTime.data() + 40, 0, 8);
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"version 4 server", good, true},
        {"version 3 server", reply(0x1C, 1), true},
        {"leap second ahead", reply(0x64, 2), true},
        {"not synchronised", reply(0xE4, 2), false},
        {"kiss of death", reply(0x24, 0), false},
        {"stratum 16", reply(0x24, 16), false},
        {"a client's message", reply(0x23, 2), false},
        {"version 5", reply(0x2C, 2), false},
        {"answer to another request", otherRequest, false},
        {"no transmit time", noTime, false},
        {"too short", good.substr(0, 47), false},
    };
    for (const Case& c : cases) {
        int64_t offset = -1;
        bool valid = ReadNtpReply(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), request, sent,
                                  sent + 10000000, offset);
        EXPECT_EQ(valid, c.valid) << c.what;
        if (valid) {
            EXPECT_EQ(offset, 100 * kSecond) << c.what;
        }
    }
}
