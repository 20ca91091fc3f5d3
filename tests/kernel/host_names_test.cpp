#include "kernel/host_names.h"

#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

TEST(HostNames, HostsFileText)
{
    const std::string hosts = "127.0.0.1\tlocalhost\n"
                              "# 10.0.0.9 commented\n"
                              "::1 ip6-localhost\n"
                              "10.1.2.3  build-server  Build  # the builder\n"
                              "300.1.1.1 broken\n";
    struct Case {
        const char* name;
        bool found;
        uint32_t ip;
    } cases[] = {
        {"localhost", true, 0x0100007F}, {"BUILD", true, 0x0302010A}, {"build-server", true, 0x0302010A},
        {"commented", false, 0},         {"ip6-localhost", false, 0},  {"broken", false, 0},
        {"the", false, 0},
    };
    // A name is not found when it stands after a #, or when its address is IPv6 or has a part
    // above 255.
    for (const Case& c : cases) {
        uint32_t ip = 0;
        EXPECT_EQ(FindInHostsText(hosts, c.name, ip), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(ip, c.ip) << c.name;
        }
    }
}

using HostNameMap = TempMachine;

TEST_F(HostNameMap, MachineFileNamesHosts)
{
    UseMachine("net.host.Time-Server = 10.0.0.7\nnet.host.gateway = 10.0.0.1\nnet.host.GATEWAY = 10.0.0.254\n");
    uint32_t ip = 0;
    ASSERT_TRUE(FindKnownHostName("time-server", ip));
    EXPECT_EQ(ip, 0x0700000Au);
    ASSERT_TRUE(FindKnownHostName("Gateway", ip)); // the last line that names it wins
    EXPECT_EQ(ip, 0xFE00000Au);
}
