#pragma once
#include <cstddef>
#include <cstdint>

// Internal to kernel/: the messages of a simple network time client (SNTP,
// RFC 4330). Times are nanoseconds since 1970-01-01 00:00 UTC.

constexpr size_t kNtpPacketSize = 48;

// A client request (version 4) whose transmit time is `sentNs`.
void BuildNtpRequest(int64_t sentNs, uint8_t (&packet)[kNtpPacketSize]);

// The offset of the server's clock from ours (server - client) from a reply
// to `request`, sent at `sentNs` and received at `receivedNs` by our clock.
// False when the reply is no valid answer to the request: too short, not
// from a server, a server that is not synchronised (leap indicator 3,
// stratum 0 or above 15), another request's answer, or without a time.
bool ReadNtpReply(const uint8_t* reply, size_t size, const uint8_t (&request)[kNtpPacketSize], int64_t sentNs,
                  int64_t receivedNs, int64_t& offsetNs);

// An NTP timestamp (seconds since 1900 in the high 32 bits, the fraction in
// the low ones) and back. Seconds with the top bit clear are taken from the
// era that starts in 2036.
uint64_t ToNtpTimestamp(int64_t unixNs);
int64_t FromNtpTimestamp(uint64_t timestamp);
