#include "kernel/network_model.h"

#include "kernel/machine_file.h"
#include "kernel/service_call.h"
#include "kernel/time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<uint32_t> g_remoteDebugHost{0};
std::atomic<uint32_t> g_remoteDesktopHost{0};

// "a.b.c.d YYYY-MM-DD HH:MM": false for anything else.
bool ParseEntry(const std::string& text, uint32_t& ip, uint64_t& time)
{
    unsigned a = 0, b = 0, c = 0, d = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u %4u-%2u-%2u %2u:%2u%c", &a, &b, &c, &d, &year, &month, &day, &hour,
                    &minute, &end) != 9 ||
        a > 255 || b > 255 || c > 255 || d > 255 || !EncodeTime(year, month, day, hour, minute, 0, time))
        return false;
    ip = a | b << 8 | c << 16 | d << 24;
    return true;
}

} // namespace

bool GetDhcpEntry(uint32_t entry, uint32_t& ip, uint64_t& time)
{
    ip = 0;
    time = 0;
    if (ServiceFails(Gate::GetDhcpEntry))
        return false;
    if (entry >= kDhcpEntryCount)
        return HostFailure(ENOENT);
    std::string value = MachineValue("net.dhcp." + std::to_string(entry));
    if (!value.empty() && !ParseEntry(value, ip, time))
        ip = 0;
    return true;
}

bool GetNetworkCardId(uint32_t card, uint32_t& id)
{
    id = 0;
    if (ServiceFails(Gate::GetNetworkCardId))
        return false;
    if (card >= kNetworkCardCount)
        return HostFailure(ENODEV);
    std::string value = MachineValue("net.card." + std::to_string(card));
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 0);
    id = !value.empty() && *end == '\0' && number <= 0xFFFFFFFFu ? static_cast<uint32_t>(number) : 0;
    return true;
}

bool StartRemoteDebug(uint32_t ip)
{
    if (ServiceFails(Gate::StartRemoteDebug))
        return false;
    g_remoteDebugHost = ip;
    return true;
}

bool StartRemoteDesktop(uint32_t ip)
{
    if (ServiceFails(Gate::StartRemoteDesktop))
        return false;
    g_remoteDesktopHost = ip;
    return true;
}

bool GetRemoteDebugHost(uint32_t& ip)
{
    TraceHostedCall("GetRemoteDebugHost");
    ip = g_remoteDebugHost;
    return true;
}

bool GetRemoteDesktopHost(uint32_t& ip)
{
    TraceHostedCall("GetRemoteDesktopHost");
    ip = g_remoteDesktopHost;
    return true;
}
