/*
 * Tests measuring one UTF-8 sequence at the start of a buffer and encoding a code point into
 * bytes. A malformed or cut sequence has length 0, and the encoder's output goes back through the
 * length check, so the two must agree.
 */
#include "kernel/utf8.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Utf8, LengthOfWellFormedSequencesOnly)
{
    struct Case {
        const char* text;
        size_t length;
    };
    const Case cases[] = {
        {"a", 1},
        {"\xc3\xa9", 2},
        {"\xe2\x82\xac", 3},
        {"\xf0\x9f\x98\x80", 4},
        {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF
        {"\xc3", 0},              // cut short
        {"\xe2\x82", 0},
        {"\x80", 0},              // continuation without a lead
        {"\xc0\x80", 0},          // overlong forms
        {"\xe0\x80\x80", 0},
        {"\xf0\x80\x80\x80", 0},
        {"\xed\xa0\x80", 0},      // surrogate
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xf8\x88\x80\x80", 0},
        {"\xc3(", 0},
    };
    for (const Case& c : cases) {
        auto* text = reinterpret_cast<const unsigned char*>(c.text);
        EXPECT_EQ(Utf8Length(text, std::strlen(c.text)), c.length) << c.text;
    }
    // The second byte is there in memory, but a size of 1 must still make the sequence count as
    // cut short.
    EXPECT_EQ(Utf8Length(reinterpret_cast<const unsigned char*>("\xc3\xa9"), 1), 0u);
}

TEST(Utf8, EncodingReadsBackAsOneSequence)
{
    // The values sit on both sides of each length change: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000.
    const uint32_t codes[] = {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    const int lengths[] = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        unsigned char out[4] = {};
        int length = EncodeUtf8(codes[i], out);
        EXPECT_EQ(length, lengths[i]) << std::hex << codes[i];
        EXPECT_EQ(Utf8Length(out, static_cast<size_t>(length)), static_cast<size_t>(length)) << std::hex << codes[i];
    }
}
