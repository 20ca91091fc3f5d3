/*
 * Converts IPv4 addresses between dotted text and 32-bit values, and asks the kernel for the
 * host's own.
 */
#include "lib/net/ip_address.h"

#include <cstdio>

#include "kernel/tcp.h"

void FormatIpAddress(char* buffer, uint32_t address)
{
    std::snprintf(buffer, 16, "%d.%d.%d.%d", static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>(address >> 24));
}

// Text after the fourth number is ignored. A result of 0 means unreadable text or 0.0.0.0.
uint32_t ParseIpAddress(const char* text)
{
    int a = 0, b = 0, c = 0, d = 0;
    if (!text || std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return 0;
    return static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8) + (static_cast<uint32_t>(c) << 16)
           + (static_cast<uint32_t>(d) << 24);
}

uint32_t OwnIpAddress()
{
    uint32_t ip = 0;
    GetOwnIpAddress(ip);
    return ip;
}
