/*
 * Holds WriteDecimal to the output of snprintf for the same value, width and fill, including
 * negative numbers and both ends of the 64-bit range.
 */
#include "shell/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

TEST(WriteDecimal, WritesWhatPrintfWrites)
{
    struct Case {
        int64_t value;
        int width;
        char fill;
    };
    // With width 3, -5 gives "-05" or " -5" depending on the fill. The smallest value has no
    // positive counterpart in 64 bits.
    const Case cases[] = {
        {0, 1, '0'},    {0, 3, ' '},     {5, 2, '0'},     {123, 2, '0'},  {2024, 4, '0'},
        {42, 4, ' '},   {-5, 3, '0'},    {-5, 3, ' '},    {-123, 2, '0'}, {999, 3, '0'},
        {std::numeric_limits<int64_t>::min(), 0, ' '},    {std::numeric_limits<int64_t>::max(), 25, '0'},
    };
    for (const Case& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, c.fill == '0' ? "%0*lld" : "%*lld", c.width,
                      static_cast<long long>(c.value));
        char text[64];
        char* end = WriteDecimal(text, c.value, c.width, c.fill);
        EXPECT_EQ(std::string(text, end), expected) << c.value << " " << c.width << " '" << c.fill << "'";
    }
}
