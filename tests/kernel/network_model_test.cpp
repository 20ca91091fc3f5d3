#include "kernel/network_model.h"

#include "kernel/time.h"
#include "tests/common/temp_machine.h"

using NetworkModel = TempMachine;

TEST_F(NetworkModel, CardsEntriesAndRemoteHosts)
{
    UseMachine("net.dhcp.0 = 10.0.0.5 2024-01-31 12:07\nnet.dhcp.7 = 10.0.0.9 2023-12-01 08:00\n"
               "net.dhcp.8 = 10.0.0.300 2024-01-01 00:00\nnet.card.1 = 0x1234\nnet.card.0 = x\n");
    uint32_t ip = 0, id = 0;
    uint64_t time = 0, expected = 0;
    ASSERT_TRUE(GetDhcpEntry(0, ip, time));
    EXPECT_EQ(ip, 0x0500000Au);
    ASSERT_TRUE(EncodeTime(2024, 1, 31, 12, 7, 0, expected));
    EXPECT_EQ(time, expected);
    for (uint32_t entry : {1u, 8u, 255u}) {
        ASSERT_TRUE(GetDhcpEntry(entry, ip, time)) << entry;
        EXPECT_EQ(ip, 0u) << entry; // empty, or not an entry
    }
    EXPECT_FALSE(GetDhcpEntry(256, ip, time));
    ASSERT_TRUE(GetNetworkCardId(1, id));
    EXPECT_EQ(id, 0x1234u);
    ASSERT_TRUE(GetNetworkCardId(0, id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(GetNetworkCardId(2, id));

    ASSERT_TRUE(StartRemoteDebug(0x0100000A));
    ASSERT_TRUE(StartRemoteDesktop(0x0200000A));
    ASSERT_TRUE(GetRemoteDebugHost(ip));
    EXPECT_EQ(ip, 0x0100000Au);
    ASSERT_TRUE(GetRemoteDesktopHost(ip));
    EXPECT_EQ(ip, 0x0200000Au);
}
