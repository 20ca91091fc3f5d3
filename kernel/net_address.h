#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

// Internal to kernel/: Vorn addresses and ports as the host has them. A Vorn
// address is a 32-bit value whose lowest byte is the first octet of the
// dotted form.

uint32_t ToVornIp(const in_addr& address);
in_addr ToHostIp(uint32_t ip);
// A dotted address "a.b.c.d" (each part 0 to 255); false for anything else.
bool ParseDottedAddress(const std::string& text, uint32_t& ip);

// The host port behind a Vorn port (machine key `net.port.N = M`, the same
// port without one), or -1 for a bad mapping.
int HostPort(uint32_t vornPort);

// The address that listening sockets bind: the machine key `net.bind`, all
// addresses without it; false when it names no IPv4 address.
bool BindAddress(in_addr& address);
