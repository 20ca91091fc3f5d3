/*
 * Converts IPv4 addresses between the host's in_addr and Vorn's 32-bit form, and takes the host
 * port and the bind address from machine values, with defaults for absent ones.
 */
#include "kernel/net_address.h"

#include "kernel/machine_file.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

uint32_t ToVornIp(const in_addr& address)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
           | static_cast<uint32_t>(b[3]) << 24;
}

in_addr ToHostIp(uint32_t ip)
{
    in_addr address{};
    auto* b = reinterpret_cast<uint8_t*>(&address.s_addr);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(ip >> (8 * i));
    return address;
}

bool ParseDottedAddress(const std::string& text, uint32_t& ip)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    ip = ToVornIp(address);
    return true;
}

int HostPort(uint32_t vornPort)
{
    std::string value = MachineValue("net.port." + std::to_string(vornPort));
    if (value.empty())
        return vornPort <= 65535 ? static_cast<int>(vornPort) : -1;
    // The whole value must be a number from 0 to 65535: "8080" is taken, while "80x" stops at the
    // x and gives -1.
    char* end = nullptr;
    long port = std::strtol(value.c_str(), &end, 10);
    return (*end == '\0' && port >= 0 && port <= 65535) ? static_cast<int>(port) : -1;
}

bool BindAddress(in_addr& address)
{
    std::string value = MachineValue("net.bind");
    address.s_addr = htonl(INADDR_ANY);
    return value.empty() || ::inet_pton(AF_INET, value.c_str(), &address) == 1;
}
