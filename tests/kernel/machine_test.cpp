/*
 * Writes a machine file for each case and reads one setting back as an unsigned 32-bit number. A
 * missing setting gives the default, but a malformed one is an error and does not fall back to it.
 */
#include "kernel/machine.h"

#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class MachineTest : public TempMachine {};
} // namespace

TEST_F(MachineTest, NumberSettings)
{
    struct Case {
        const char* line; // the machine file's line, "" for none
        bool ok;
        uint32_t value;
    } cases[] = {
        {"", true, 7},
        {"n = 12", true, 12},
        {"n = 0", true, 0},
        {"n = 4294967295", true, 4294967295u},
        {"n = 4294967296", false, 0},
        {"n = -1", false, 0},
        {"n = +1", false, 0},
        {"n = 12x", false, 0},
        {"n = x", false, 0},
        {"n =", false, 0},
    };
    for (const Case& c : cases) {
        UseMachine(std::string(c.line) + "\n");
        // 99 is neither the default 7 nor an expected value, so a call that succeeds without
        // writing is noticed.
        uint32_t value = 99;
        EXPECT_EQ(GetMachineNumber("n", 7, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
    uint32_t value = 0;
    EXPECT_FALSE(GetMachineNumber(nullptr, 7, value));
}
