/*
 * Checks the form and uniqueness of random GUIDs, the refusals, and the fixed sequence that can
 * replace them.
 */
#include "kernel/guids.h"

#include "kernel/machine.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

TEST(Guids, RandomVersion4)
{
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 64; ++i) {
        std::array<uint8_t, 16> guid{};
        ASSERT_TRUE(CreateGuid(guid.data()));
        // The version digit 4 is in byte 7, not 6, because the third field is stored low byte
        // first. The top two bits of byte 8 are the variant, binary 10.
        EXPECT_EQ(guid[7] & 0xF0, 0x40);
        EXPECT_EQ(guid[8] & 0xC0, 0x80);
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 64u);
    // Comes before the forced failure, so the null pointer itself has to cause this refusal.
    EXPECT_FALSE(CreateGuid(nullptr));
    FailNextCall(Gate::CreateGuid);
    std::array<uint8_t, 16> guid{};
    EXPECT_FALSE(CreateGuid(guid.data()));
}

TEST(Guids, FixedValuesUntilTheMachineChanges)
{
    UseFixedGuids(0x41);
    std::array<uint8_t, 16> guid{};
    ASSERT_TRUE(CreateGuid(guid.data()));
    EXPECT_EQ(guid, (std::array<uint8_t, 16>{0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                                             0x41, 0x41, 0x41, 0x41, 0x41}));
    ASSERT_TRUE(CreateGuid(guid.data()));
    // The fixed values move on with each call, from 0x41 to 0x42, so they are predictable but
    // still differ.
    EXPECT_EQ(guid[0], 0x42);
    UseMachineFile("");
    ASSERT_TRUE(CreateGuid(guid.data()));
    EXPECT_EQ(guid[7] & 0xF0, 0x40);
}
