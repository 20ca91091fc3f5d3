/*
 * Builds client requests and turns a server's answer into a clock offset, converting between Unix
 * nanoseconds and 64-bit NTP timestamps. The transmit time that BuildNtpRequest() writes is what
 * ReadNtpReply() looks for in the answer, so the request packet must stay unchanged until then.
 */
#include "kernel/sntp.h"

#include <cstring>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Seconds from 1900-01-01 (the start of NTP era 0) to 1970-01-01.
constexpr int64_t kEra0ToUnix = 2208988800;
// 2^32 seconds: the length of an era.
constexpr int64_t kEraSeconds = 4294967296;

constexpr size_t kOriginateAt = 24;
constexpr size_t kReceiveAt = 32;
constexpr size_t kTransmitAt = 40;

enum : uint8_t { kModeClient = 3, kModeServer = 4, kVersion = 4, kLeapAlarm = 3 };

uint64_t Big64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

void PutBig64(uint8_t* bytes, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

} // namespace

uint64_t ToNtpTimestamp(int64_t unixNs)
{
    int64_t seconds = unixNs / kNanosecondsPerSecond;
    int64_t nanoseconds = unixNs % kNanosecondsPerSecond;
    // Division rounds toward zero, but the fraction must not be negative: -1 ns becomes second -1
    // with 999999999 ns.
    if (nanoseconds < 0) {
        nanoseconds += kNanosecondsPerSecond;
        --seconds;
    }
    uint64_t ntpSeconds = static_cast<uint64_t>(seconds + kEra0ToUnix) & 0xFFFFFFFFu;
    // Rounded both ways, so that whole nanoseconds come back unchanged.
    uint64_t fraction = ((static_cast<uint64_t>(nanoseconds) << 32) + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
    return ntpSeconds << 32 | fraction;
}

int64_t FromNtpTimestamp(uint64_t timestamp)
{
    int64_t seconds = static_cast<int64_t>(timestamp >> 32);
    // Second 0 of the later era becomes 4294967296, which is Unix second 2085978496.
    if (!(seconds & 0x80000000))
        seconds += kEraSeconds;
    // Half a unit is added before the shift, so the result is rounded: fraction 0x80000000 gives
    // 500000000 ns.
    int64_t nanoseconds = static_cast<int64_t>(((timestamp & 0xFFFFFFFFu) * kNanosecondsPerSecond + (1u << 31)) >> 32);
    return (seconds - kEra0ToUnix) * kNanosecondsPerSecond + nanoseconds;
}

void BuildNtpRequest(int64_t sentNs, uint8_t (&packet)[kNtpPacketSize])
{
    std::memset(packet, 0, sizeof packet);
    packet[0] = kVersion << 3 | kModeClient;
    PutBig64(packet + kTransmitAt, ToNtpTimestamp(sentNs));
}

bool ReadNtpReply(const uint8_t* reply, size_t size, const uint8_t (&request)[kNtpPacketSize], int64_t sentNs,
                  int64_t receivedNs, int64_t& offsetNs)
{
    offsetNs = 0;
    if (!reply || size < kNtpPacketSize)
        return false;
    uint8_t leap = reply[0] >> 6;
    uint8_t version = reply[0] >> 3 & 7;
    uint8_t mode = reply[0] & 7;
    uint8_t stratum = reply[1];
    uint64_t transmit = Big64(reply + kTransmitAt);
    // A server echoes the request's transmit time in the originate field; the raw bytes are
    // compared, so no conversion can blur the match.
    if (mode != kModeServer || version < 3 || version > 4 || leap == kLeapAlarm || stratum == 0 || stratum > 15 ||
        transmit == 0 || std::memcmp(reply + kOriginateAt, request + kTransmitAt, 8) != 0)
        return false;
    int64_t serverReceived = FromNtpTimestamp(Big64(reply + kReceiveAt));
    int64_t serverSent = FromNtpTimestamp(transmit);
    // Averaging the two differences cancels equal travel times: sent at 100, received at 300 and
    // both server times 1200 give (1100 + 900) / 2 = 1000.
    offsetNs = ((serverReceived - sentNs) + (serverSent - receivedNs)) / 2;
    return true;
}
