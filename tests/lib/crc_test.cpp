/*
 * Checks CRC results for two polynomials, and that a result used as the next start value continues
 * the sum.
 */
#include "lib/crc.h"

#include <gtest/gtest.h>

TEST(TCrc, CcittFromZeroAndChained)
{
    TCrc crc(0x1021);
    EXPECT_EQ(crc.Calculate(0, "123456789", 9), 0x31C3u);
    EXPECT_EQ(crc.Calculate(0, "", 0), 0u);
    uint32_t part = crc.Calculate(0, "12345", 5);
    EXPECT_EQ(crc.Calculate(part, "6789", 4), 0x31C3u);
}

TEST(TCrc, TwoCalculatorsAreIndependent)
{
    TCrc first(0x1021);
    // Built before the first one calculates, so a table shared between them would spoil 0x31C3.
    TCrc second(0x8005);
    EXPECT_EQ(first.Calculate(0, "123456789", 9), 0x31C3u);
    EXPECT_EQ(second.Calculate(0, "123456789", 9), 0xFEE8u);
}
