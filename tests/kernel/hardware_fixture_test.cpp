/*
 * Parses small fixture texts in memory and compares both the sections that result and the complete
 * list of errors. Parsing goes on after a bad line, and the record getters add their own errors to
 * the same list, so one comparison at the end covers a whole run of calls. A wrong count, order or
 * line number of errors fails the test just as a wrong value does.
 */
#include "kernel/hardware_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Join(const std::vector<std::string>& lines)
{
    // The newline after each entry keeps two errors from reading as one.
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(HardwareFixture, SplitsSectionsAndReportsBadLines)
{
    struct Case {
        const char* text;
        const char* sections; // kind:key=value;... per section, "|" between them
        const char* errors;
    } cases[] = {
        {"", "", ""},
        {"# comment\n\n[cpu]\nvendor = GenuineIntel\n  family=6  \n", "cpu:vendor=GenuineIntel;family=6", ""},
        {"[cpu]\r\nvendor = x\r\n[memory]\n", "cpu:vendor=x|memory:", ""},
        {"[thread]\nname = \"  a\\x41\\\\\\\"b  \"\n", "thread:name=  aA\\\"b  ", ""},
        {"[thread]\nname = a # not a comment\n", "thread:name=a # not a comment", ""},
        {"vendor = x\n[cpu]\n", "cpu:", "f line 1: a field before the first section\n"},
        {"[gpu]\nx = 1\n[cpu]\ny = 2\n", "cpu:y=2", "f line 1: unknown section [gpu]\n"},
        {"[cpu\nx = 1\n", "", "f line 1: a section line ends with ']'\n"},
        {"[cpu]\njust text\n = 3\n", "cpu:", "f line 2: expected 'key = value'\nf line 3: a field without a key\n"},
        {"[cpu]\na = \"x\nb = \"x\\q\"\nc = \"\\x4\"\nd = \"\n", "cpu:",
         "f line 2: bad quoted value of 'a'\nf line 3: bad quoted value of 'b'\n"
         "f line 4: bad quoted value of 'c'\nf line 5: bad quoted value of 'd'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFixture fixture;
        fixture.Parse("f", c.text);
        std::string sections;
        // Sections are asked for by kind, so the text lists cpu before memory before thread,
        // whatever their order in the fixture.
        for (const char* kind : {"cpu", "memory", "thread"})
            for (const auto* section : fixture.Sections(kind)) {
                sections += (sections.empty() ? "" : "|") + section->kind + ":";
                for (size_t i = 0; i < section->fields.size(); ++i)
                    sections += (i ? ";" : "") + section->fields[i].key + "=" + section->fields[i].value;
            }
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(Join(fixture.Errors()), c.errors);
    }
}

TEST(HardwareFixture, RecordGettersCheckTheirValues)
{
    TFixture fixture;
    fixture.Parse("f", "[cpu]\n"
                       "family = 6\n"
                       "clock = 0x960\n"
                       "features = 1 2 3\n"
                       "big = 99999999999999999999\n"
                       "low = -5\n"
                       "bytes = 12 01 0002\n"
                       "odd = 123\n"
                       "flag = yes\n"
                       "bad = maybe\n"
                       "unused = 1\n"
                       "family = 7\n");
    // The record keeps track of which fields were asked for, which Finish needs at the end, so all
    // the getters below go through this one object.
    TFixtureRecord record(fixture, *fixture.Sections("cpu")[0]);
    int64_t value = 0, values[3] = {0, 0, 0};
    EXPECT_TRUE(record.Number("family", value, 0, 255));
    EXPECT_EQ(value, 7); // the last field of a key counts
    EXPECT_TRUE(record.Number("clock", value, 0, 0xFFFF));
    EXPECT_EQ(value, 0x960);
    EXPECT_TRUE(record.Numbers("features", values, 3, 0, 9));
    EXPECT_EQ(values[2], 3);
    // Three numbers where one is wanted is an error, though the call above read the same field
    // without complaint.
    EXPECT_FALSE(record.Number("features", value, 0, 9));
    EXPECT_FALSE(record.Number("big", value, 0, INT64_MAX));
    EXPECT_FALSE(record.Number("low", value, 0, 9));
    // The range belongs to the call, not to the field: -5 fails from 0 to 9 and passes from -9 to
    // 9.
    EXPECT_TRUE(record.Number("low", value, -9, 9));
    EXPECT_EQ(value, -5);
    // A missing field returns false but adds no error, so a caller may treat it as optional.
    EXPECT_FALSE(record.Number("absent", value, 0, 9));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(record.ParseBytes(*record.Find("bytes"), bytes, 8));
    // Spaces may stand between bytes but need not: "12 01 0002" gives four bytes, the last two
    // from one group.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x12, 0x01, 0x00, 0x02}));
    EXPECT_FALSE(record.ParseBytes(*record.Find("bytes"), bytes, 3));
    // Three digits make one byte and a half, which is refused.
    EXPECT_FALSE(record.ParseBytes(*record.Find("odd"), bytes, 8));
    bool flag = false;
    EXPECT_TRUE(record.Flag("flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(record.Flag("bad", flag));
    record.Finish();
    EXPECT_EQ(Join(fixture.Errors()), "f line 4: 'features' takes 1 number\n"
                                      "f line 5: '99999999999999999999' is not a number from 0 to 9223372036854775807 "
                                      "in 'big'\n"
                                      "f line 6: '-5' is not a number from 0 to 9 in 'low'\n"
                                      "f line 7: 'bytes' holds at most 3 bytes\n"
                                      "f line 8: 'odd' ends in half a byte\n"
                                      "f line 10: 'bad' is yes or no\n"
                                      "f line 11: unknown field 'unused' in [cpu]\n");
}

TEST(HardwareFixture, MissingFileIsOneError)
{
    TFixture fixture;
    fixture.Load("/nonexistent/vorn/fixture.hw");
    ASSERT_EQ(fixture.Errors().size(), 1u);
    EXPECT_EQ(fixture.Errors()[0], "/nonexistent/vorn/fixture.hw: No such file or directory");
    EXPECT_TRUE(fixture.Sections("cpu").empty());
}

} // namespace
