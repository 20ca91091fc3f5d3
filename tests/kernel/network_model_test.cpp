#include "kernel/network_model.h"

#include "kernel/service.h"
#include "kernel/time.h"
#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The DHCP entries that have an address, as "N=ADDRESS@TIME; ".
std::string Entries()
{
    std::string text;
    for (uint32_t entry = 0; entry < kDhcpEntryCount; ++entry) {
        uint32_t ip = 0;
        uint64_t time = 0;
        if (!GetDhcpEntry(entry, ip, time))
            return "failed";
        if (ip != 0)
            text += std::to_string(entry) + "=" + std::to_string(ip) + "@" + std::to_string(time) + "; ";
    }
    return text;
}

std::string Cards()
{
    // A slot without a card succeeds with id 0; "failed" is kept for a call that returns false.
    std::string text;
    for (uint32_t card = 0; card < kNetworkCardCount; ++card) {
        uint32_t id = 0;
        text += GetNetworkCardId(card, id) ? std::to_string(id) + " " : "failed ";
    }
    return text;
}

class NetworkModelTest : public HardwareMachine {};

} // namespace

TEST_F(NetworkModelTest, Fixture)
{
    uint64_t noon = 0, morning = 0;
    // The expected times are made with the same encoder, and a time given without seconds counts
    // as 0 seconds.
    ASSERT_TRUE(EncodeTime(2024, 1, 31, 12, 7, 0, noon));
    ASSERT_TRUE(EncodeTime(2023, 12, 1, 8, 0, 30, morning));
    UseFixture("[net.card]\nid = 0x8139\n[net.card]\nid = 4660\n[net.card]\nid = 1\n"
               "[dhcp.entry]\naddress = 10.0.0.5\ntime = 2024-01-31 12:07\n"
               "[dhcp.entry]\nnumber = 7\naddress = 10.0.0.9\ntime = 2023-12-01 08:00:30\n"
               "[dhcp.entry]\naddress = 10.0.0.300\ntime = 2024-01-01\n"
               "[dhcp.entry]\naddress = 10.0.0.10\ntime = yesterday\n"
               "[remote]\ndebug = 10.1.1.1\n");
    EXPECT_EQ(Cards(), "33081 4660 ");
    EXPECT_EQ(Entries(), "0=83886090@" + std::to_string(noon) + "; 7=150994954@" + std::to_string(morning) + "; ");
    uint32_t ip = 0;
    uint64_t time = 0;
    // An index past the table is an error, unlike an empty slot, which succeeds with address 0.
    EXPECT_FALSE(GetDhcpEntry(256, ip, time));
    EXPECT_STREQ(LastHostError(), std::strerror(EINVAL));
    EXPECT_FALSE(GetNetworkCardId(2, ip));
    EXPECT_STREQ(LastHostError(), std::strerror(EINVAL));

    // DEBUG and REMOTE change the model only, until the machine is read again.
    ASSERT_TRUE(GetRemoteDebugHost(ip));
    EXPECT_EQ(ip, 0x0101010Au);
    ASSERT_TRUE(StartRemoteDebug(0x0100000A));
    ASSERT_TRUE(StartRemoteDesktop(0x0200000A));
    ASSERT_TRUE(GetRemoteDebugHost(ip));
    EXPECT_EQ(ip, 0x0100000Au);
    ASSERT_TRUE(GetRemoteDesktopHost(ip));
    EXPECT_EQ(ip, 0x0200000Au);
    UseMachine("hardware = none\n");
    ASSERT_TRUE(GetRemoteDebugHost(ip));
    EXPECT_EQ(ip, 0u);
    EXPECT_EQ(Cards(), "0 0 ");
    EXPECT_EQ(Entries(), "");
}

TEST_F(NetworkModelTest, HostCardsAreTheInterfacesWithAPciDevice)
{
    // A null device leaves out the device folder, as for an interface such as lo that has no
    // hardware behind it.
    auto interface = [&](const std::string& name, const char* index, const char* device) {
        WriteRoot("sys/class/net/" + name + "/ifindex", index);
        if (device)
            WriteRoot("sys/class/net/" + name + "/device/device", device);
    };
    interface("lo", "1\n", nullptr);
    interface("wlan0", "4\n", "0x2723\n");
    interface("eth0", "2\n", "0x100e\n");
    interface("docker0", "3\n", nullptr);
    UseHostRoot();
    // 0x100e is 4110 and 0x2723 is 10019. The order agrees with ifindex, 2 before 4, although
    // wlan0 was written first.
    EXPECT_EQ(Cards(), "4110 10019 ");
    // Only success is checked here, because the tree says nothing about DHCP entries.
    EXPECT_NE(Entries(), "failed");
}
