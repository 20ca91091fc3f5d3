#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Internal to kernel/: ICMP echo messages (RFC 792) of PingHost.

// The one's complement sum of the data as 16-bit big-endian words; a message
// that carries its checksum sums to 0.
uint16_t InternetChecksum(const uint8_t* data, size_t size);

// An echo request with its checksum.
std::vector<uint8_t> BuildEchoRequest(uint16_t identifier, uint16_t sequence, const std::vector<uint8_t>& payload);

// True when the packet is the reply to `request`: type 0, a correct checksum,
// the request's sequence number and payload, and its identifier unless the
// host's datagram socket chose that (`checkIdentifier` false). A packet from
// a raw socket starts with its IPv4 header (`withIpHeader`).
bool IsEchoReply(const uint8_t* packet, size_t size, bool withIpHeader, bool checkIdentifier,
                 const std::vector<uint8_t>& request);
