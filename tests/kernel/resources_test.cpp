/*
 * Checks that resources can be looked up by module, type and id, that strings stored as UTF-16
 * come out as UTF-8 within a byte limit, and that raw data is copied up to a limit. The resources
 * come from data built into the binary, from a registration object at namespace scope, and from
 * calls made inside a test.
 */
#include "kernel/resource_registry.h"
#include "kernel/resources.h"
#include "kernel/runtime_resources.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The test binary carries resources_test_strings.txt as its string table and
// resources_test_data.bin as raw data resource 7.

namespace {

// LoadStringResource into a buffer of `size` bytes followed by guard bytes;
// checks that nothing past `size` is touched.
std::string Load(uint32_t id, int size, uint32_t module = 0)
{
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    int length = LoadStringResource(module, id, buffer, size);
    EXPECT_GE(length, 0);
    EXPECT_LE(length, size < 0 ? 0 : size);
    // The check starts at length, not at size, so it also proves that no terminator is written
    // after the text.
    for (int i = length; i < static_cast<int>(sizeof buffer); ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " of id " << id << " at size " << size;
    return std::string(buffer, static_cast<size_t>(length));
}

// In order: a lone high surrogate, the letter a, a lone low one, a valid pair, a spare low one,
// and a high one cut off by the end. Only the letter and the pair may survive.
const char16_t kBroken[] = {0xD800, u'a', 0xDC00, 0xD83D, 0xDE00, 0xDE00, 0xD83D};
// The size is in bytes, 14 for the seven units, and the array has no terminator.
const TResourceRegistration kBrokenRegistration(kStringResource, 900, kBroken, sizeof kBroken);

} // namespace

TEST(Resources, StringTableRoundTrip)
{
    struct Case {
        uint32_t id;
        int size;
        const char* expected;
    };
    // The limit counts UTF-8 bytes and a character is never split. String 4 at size 4 has three
    // bytes left after x, too few for the four-byte pair, so that is skipped and y is taken.
    const Case cases[] = {
        {1, 100, "plain text"},
        {1, 5, "plain"},
        {2, 100, "caf\xc3\xa9 \xe2\x82\xac"},
        {3, 100, "a\xe2\x82\xac" "b"},
        {3, 4, "a\xe2\x82\xac"},
        {3, 3, "ab"}, // the euro sign no longer fits; the b still does
        {3, 1, "a"},
        {4, 100, "x\xf0\x9f\x98\x80y"}, // a surrogate pair is one character
        {4, 5, "x\xf0\x9f\x98\x80"},
        {4, 4, "xy"},
        {5, 100, "tab\there\r\n back\\slash"},
        {6, 100, ""},
        {900, 100, "a\xf0\x9f\x98\x80"}, // lone surrogates are dropped
        {1, 0, ""},
        {1, -1, ""},
        {99, 100, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.id, c.size), c.expected) << c.id << " at size " << c.size;
    EXPECT_EQ(Load(1, 100, 1), "");
}

TEST(Resources, StringsAreStoredAsUtf16)
{
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(GetResource(0, kStringResource, 4, data, size));
    // Four units of two bytes each: the pair takes two units and no terminator is stored.
    ASSERT_EQ(size, 8u);
    char16_t units[4];
    std::memcpy(units, data, sizeof units);
    EXPECT_EQ(units[0], u'x');
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    EXPECT_EQ(units[3], u'y');
    // The type is part of the key, so id 4 as a string does not answer for binary data.
    EXPECT_FALSE(GetResource(0, kBinaryResource, 4, data, size));
    // Loading a string goes through the GetResource gate, so a failure there must surface as an
    // empty result.
    FailNextCall(Gate::GetResource);
    EXPECT_EQ(Load(1, 100), "");
}

TEST(Resources, BinaryResourceIsCopiedUpToTheBound)
{
    const unsigned char expected[] = {0x00, 0x01, 0xFF, 0x7F, 0x80};
    struct Case {
        uint32_t id;
        int max;
        int length;
    };
    const Case cases[] = {{7, 100, 5}, {7, 5, 5}, {7, 3, 3}, {7, 0, 0}, {8, 100, 0}, {1, 100, 0}};
    for (const auto& c : cases) {
        unsigned char buffer[16];
        std::memset(buffer, 0xAA, sizeof buffer);
        ASSERT_EQ(LoadBinaryResource(0, c.id, buffer, c.max), c.length) << c.id << " " << c.max;
        EXPECT_EQ(std::memcmp(buffer, expected, static_cast<size_t>(c.length)), 0);
        // The byte right after the copied part must keep its fill; the longest case copies 5 of 16
        // bytes.
        EXPECT_EQ(buffer[c.length], 0xAA);
    }
    unsigned char buffer[8];
    EXPECT_EQ(LoadBinaryResource(2, 7, buffer, sizeof buffer), 0);
}

TEST(Resources, ALaterRegistrationReplacesAnEarlierOne)
{
    // The registry hands back the very pointers it was given, so the data must outlive the
    // registration; static storage sees to that.
    static const char kFirst[] = "first";
    static const char kSecond[] = "second";
    static const char kOther[] = "other";
    const void* data = nullptr;
    uint32_t size = 0;
    // Looked up between registrations and after them.
    RegisterResource(99, 1, kFirst, sizeof kFirst);
    // A lookup here, before further registrations, makes sure that later ones are still noticed.
    ASSERT_TRUE(GetResource(0, 99, 1, data, size));
    EXPECT_EQ(data, kFirst);
    RegisterResource(99, 2, kOther, sizeof kOther);
    RegisterResource(99, 1, kSecond, sizeof kSecond);
    ASSERT_TRUE(GetResource(0, 99, 1, data, size));
    EXPECT_EQ(data, kSecond);
    EXPECT_EQ(size, sizeof kSecond);
    ASSERT_TRUE(GetResource(0, 99, 2, data, size));
    EXPECT_EQ(data, kOther);
    EXPECT_FALSE(GetResource(0, 99, 3, data, size));
}
