#include "shell/system/host_argument.h"

#include "tests/common/temp_machine.h"

using HostArgumentTest = TempMachine;

TEST_F(HostArgumentTest, AddressesAndNames)
{
    UseMachine("net.host.timeserver = 10.0.0.123\nnet.host.nowhere = 0.0.0.0\n");
    struct Case {
        const char* text;
        THostArgument result;
        uint32_t ip;
    } cases[] = {
        {"10.0.0.1", THostArgument::kAddress, 0x0100000A},
        {"127.0.0.1", THostArgument::kAddress, 0x0100007F},
        {"0.0.0.0", THostArgument::kAddress, 0},
        {"255.255.255.255", THostArgument::kAddress, 0xFFFFFFFF},
        {"1.2.3.4.5", THostArgument::kAddress, 0x04030201}, // text after the fourth number is not read
        {"1. 2.3.4", THostArgument::kAddress, 0x04030201},
        {"1.256.0.0", THostArgument::kInvalidAddress, 0}, // never carried into the next octet
        {"1.2.3.256", THostArgument::kInvalidAddress, 0},
        {"99999999999.1.1.1", THostArgument::kInvalidAddress, 0},
        {"1.2.3.-4", THostArgument::kInvalidAddress, 0},
        {"1.2.3", THostArgument::kInvalidAddress, 0},
        {"1..2.3", THostArgument::kInvalidAddress, 0},
        {"3com", THostArgument::kInvalidAddress, 0},
        {"TimeServer", THostArgument::kAddress, 0x7B00000A},
        {"nowhere", THostArgument::kUnknownHost, 0},
    };
    for (const Case& c : cases) {
        // Starting from 1, which no row expects, proves that the call writes 0 on its failing
        // results too.
        uint32_t ip = 1;
        EXPECT_EQ(ReadHostArgument(c.text, ip), c.result) << c.text;
        EXPECT_EQ(ip, c.ip) << c.text;
    }
}
