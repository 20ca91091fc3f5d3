#pragma once
#include <cstdint>

#include <netinet/in.h>

// Host socket helpers of the network areas (UDP, ping, time). Vorn addresses
// are 32-bit values whose lowest byte is the first octet of the dotted form.

uint32_t ToVornIp(const in_addr& address);
in_addr ToHostIp(uint32_t ip);
// The host port behind a Vorn port (`net.port.N`), or -1 for a bad mapping.
int HostPort(uint32_t vornPort);
// The address that local ports bind (`net.bind`, all addresses without it);
// false for a bad value.
bool BindAddress(in_addr& address);
// Replaces the host socket behind `fd` by an inert descriptor: the socket
// (and its port) goes now, while the number stays valid for waits watching it.
void Retire(int fd);
// Waits at most timeoutMs for the events on the descriptor (EINTR is waited
// through); true when they came.
bool PollFor(int fd, short events, int timeoutMs);
