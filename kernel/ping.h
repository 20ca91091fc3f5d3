#pragma once
#include <cstdint>

// Echo requests (ICMP) through the host: the unprivileged ICMP datagram
// socket where the host allows it (net.ipv4.ping_group_range), else a raw
// socket (root or CAP_NET_RAW).

// Sends one echo request to the address and waits at most timeoutMs for its
// reply. Fails without one (ETIMEDOUT), or when the host allows neither kind
// of ICMP socket (EACCES or EPERM; see CanPingHosts).
bool PingHost(uint32_t ip, uint32_t timeoutMs);
// Hosted addition: true when the host lets this program send echo requests.
bool CanPingHosts();
