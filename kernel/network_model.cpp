/*
 * Answers queries about network cards, DHCP entries and remote hosts from one model that the whole
 * process shares. The model is filled either by probing the host or by reading fixture records,
 * and the service functions reach it only through Network().With. The two start calls write a host
 * address into it, which the matching getters read back; nothing is sent or started. The service
 * calls pass their gate first, then check the index, and only then touch the model.
 */
#include "kernel/network_model.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/host_time.h"
#include "kernel/net_address.h"
#include "kernel/service_call.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TDhcpEntry {
    uint32_t ip = 0;
    uint64_t time = 0;
};

struct TNetworkModel {
    TDhcpEntry entries[kDhcpEntryCount];
    uint32_t cards[kNetworkCardCount] = {};
    uint32_t remoteDebug = 0;
    uint32_t remoteDesktop = 0;
};

// The interfaces of /sys/class/net with a PCI device, in interface order:
// their device ids.
void ProbeCards(const THardwareSource& source, TNetworkModel& model)
{
    const std::string folder = source.HostPath("/sys/class/net") + "/";
    std::vector<std::pair<int64_t, uint32_t>> cards;
    for (const auto& name : ListHostFolder(folder)) {
        int64_t index = 0, device = 0;
        // Entries without a readable device id, such as virtual interfaces, drop out here. PCI
        // device ids have 16 bits, and 0 must stay free to mean that there is no card.
        if (ReadHostNumber(folder + name + "/ifindex", index) && ReadHostNumber(folder + name + "/device/device", device)
            && device > 0 && device <= 0xFFFF)
            cards.emplace_back(index, static_cast<uint32_t>(device));
    }
    // Sorting by interface index makes card numbers independent of the folder's listing order:
    // indexes 3 and 2 give card 1 and card 0. Only the two lowest are kept.
    std::sort(cards.begin(), cards.end());
    for (size_t i = 0; i < cards.size() && i < kNetworkCardCount; ++i)
        model.cards[i] = cards[i].second;
}

// The IPv4 addresses of the interfaces that are up, loopback left out.
void ProbeAddresses(TNetworkModel& model)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return;
    // Read once, so that the entries of one probe carry the same time.
    uint64_t now = SystemTimeNow();
    uint32_t entry = 0;
    for (ifaddrs* item = list; item && entry < kDhcpEntryCount; item = item->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family. An interface with two IPv4 addresses yields two entries.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || !(item->ifa_flags & IFF_UP)
            || (item->ifa_flags & IFF_LOOPBACK))
            continue;
        model.entries[entry].ip = ToVornIp(reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr);
        model.entries[entry++].time = now;
    }
    ::freeifaddrs(list);
}

void ProbeHost(const THardwareSource& source, TNetworkModel& model)
{
    ProbeCards(source, model);
    ProbeAddresses(model);
}

// An address field of a record; reported when it is no dotted address.
bool AddressField(TFixtureRecord& record, const char* key, uint32_t& ip)
{
    // On failure ip keeps its former value, as ParseDottedAddress writes it only on success.
    std::string text;
    if (!record.Text(key, text))
        return false;
    if (ParseDottedAddress(text, ip))
        return true;
    record.Report(*record.Find(key), "not an address a.b.c.d");
    return false;
}

void ReadFixture(const THardwareSource& source, TNetworkModel& model)
{
    uint32_t card = 0;
    for (const auto* section : source.Sections("net.card")) {
        TFixtureRecord record(*source.fixture, *section);
        if (card == kNetworkCardCount) {
            record.Report("a machine has two network cards at most; the rest are left out");
            break;
        }
        int64_t id = 0;
        if (record.Number("id", id, 0, 0xFFFFFFFF))
            model.cards[card] = static_cast<uint32_t>(id);
        // A record whose id could not be read still takes its slot, so later cards keep their
        // numbers.
        ++card;
        record.Finish();
    }
    // Carried from record to record: one without a number follows its predecessor. After number 5
    // the next is entry 6, and after 255 it is 256, which is reported and not stored.
    int64_t number = 0;
    for (const auto* section : source.Sections("dhcp.entry")) {
        TFixtureRecord record(*source.fixture, *section);
        if (record.Find("number"))
            record.Number("number", number, 0, kDhcpEntryCount - 1);
        // Filled apart from the model, so a record with only a good address or only a good time
        // leaves the table's entry untouched. A repeated number replaces the earlier entry.
        TDhcpEntry entry;
        std::string time;
        bool addressRead = AddressField(record, "address", entry.ip);
        bool timeRead = record.Text("time", time);
        if (timeRead && !ParseCalendarText(time, entry.time)) {
            record.Report(*record.Find("time"), "not a time YYYY-MM-DD HH:MM[:SS]");
            timeRead = false;
        }
        if (number >= static_cast<int64_t>(kDhcpEntryCount))
            record.Report("a DHCP table has entries 0 to 255");
        else if (addressRead && timeRead)
            model.entries[number] = entry;
        ++number;
        record.Finish();
    }
    for (const auto* section : source.Sections("remote")) {
        TFixtureRecord record(*source.fixture, *section);
        // Both keys are optional; without one the host stays as it was, 0 at first. With several
        // records the last good address wins.
        if (record.Find("debug"))
            AddressField(record, "debug", model.remoteDebug);
        if (record.Find("desktop"))
            AddressField(record, "desktop", model.remoteDesktop);
        record.Finish();
    }
}

THardwareArea<TNetworkModel>& Network()
{
    // Built on the first call, so no probe or fixture read can run during static initialization on
    // its account.
    static THardwareArea<TNetworkModel> area(ProbeHost, ReadFixture);
    return area;
}

} // namespace

bool GetDhcpEntry(uint32_t entry, uint32_t& ip, uint64_t& time)
{
    // Cleared before any check, so a failed call leaves zeros and not the caller's old values.
    ip = 0;
    time = 0;
    if (ServiceFails(Gate::GetDhcpEntry))
        return false;
    if (entry >= kDhcpEntryCount)
        return HostFailure(EINVAL);
    return Network().With([&](TNetworkModel& model) {
        ip = model.entries[entry].ip;
        time = model.entries[entry].time;
        return true;
    });
}

bool GetNetworkCardId(uint32_t card, uint32_t& id)
{
    id = 0;
    if (ServiceFails(Gate::GetNetworkCardId))
        return false;
    // Must precede the lookup, as the array has only slots 0 and 1.
    if (card >= kNetworkCardCount)
        return HostFailure(EINVAL);
    return Network().With([&](TNetworkModel& model) {
        id = model.cards[card];
        return true;
    });
}

bool StartRemoteDebug(uint32_t ip)
{
    if (ServiceFails(Gate::StartRemoteDebug))
        return false;
    // Replaces the host of any earlier start; passing 0 makes the getter report none again.
    return Network().With([ip](TNetworkModel& model) {
        model.remoteDebug = ip;
        return true;
    });
}

bool StartRemoteDesktop(uint32_t ip)
{
    if (ServiceFails(Gate::StartRemoteDesktop))
        return false;
    return Network().With([ip](TNetworkModel& model) {
        model.remoteDesktop = ip;
        return true;
    });
}

bool GetRemoteDebugHost(uint32_t& ip)
{
    // The getters are traced but pass no gate, unlike the service calls above.
    TraceHostedCall("GetRemoteDebugHost");
    return Network().With([&ip](TNetworkModel& model) {
        ip = model.remoteDebug;
        return true;
    });
}

bool GetRemoteDesktopHost(uint32_t& ip)
{
    TraceHostedCall("GetRemoteDesktopHost");
    return Network().With([&ip](TNetworkModel& model) {
        ip = model.remoteDesktop;
        return true;
    });
}
