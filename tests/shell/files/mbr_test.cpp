/*
 * Checks how partition lists are built from hand-made MBR sectors: free areas, entry decoding, and
 * chains of nested tables that loop, leave the disc or run too deep. The tests size an image,
 * write table sectors into it, then build a TDisc and a TIdeDiscPartition over it and compare the
 * list as text. Tables must be on the image before the list is built, since no separate read call
 * follows.
 */
#include "tests/shell/files/mbr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each area becomes "start+count" with a trailing space, so an empty string means that no free
// area was listed.
std::string Free(const TIdeDiscPartition& list)
{
    std::string out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetEntry(i)->IsFree())
            out += std::to_string(list.GetEntry(i)->GetStart()) + "+" + std::to_string(list.GetEntry(i)->GetCount()) + " ";
    return out;
}

} // namespace

// A gap is listed only from 1025 sectors up. One ahead of a partition is reported a sector short:
// 1100 to 2124 is 1025 sectors, listed as 1100+1024. The tail keeps its full size, 3125+6875
// reaching 10000. With overlapping entries the tail starts at the furthest end, 100 + 5000 = 5100,
// not at the last entry's end, 300.
TEST_F(MbrTest, FreeAreas)
{
    struct Case {
        const char* name;
        uint64_t sectors;
        std::vector<Entry> entries;
        const char* free;
    } cases[] = {
        {"empty disc", 200000, {}, "0+200000 "},
        {"small empty disc", 1024, {}, ""},
        {"1024 apart", 10000, {{6, 100, 1000}, {6, 2124, 1000}}, "3124+6876 "},
        {"1025 apart", 10000, {{6, 100, 1000}, {6, 2125, 1000}}, "1100+1024 3125+6875 "},
        {"1024 left at the end", 4148, {{6, 100, 1000}, {6, 2124, 1000}}, ""},
        {"1025 left at the end", 4149, {{6, 100, 1000}, {6, 2124, 1000}}, "3124+1025 "},
        {"a gap before the first", 10000, {{6, 2000, 1000}}, "0+1999 3000+7000 "},
        {"overlapping entries", 10000, {{6, 100, 5000}, {6, 200, 100}}, "5100+4900 "},
    };
    for (const auto& c : cases) {
        MakeDisc(c.sectors);
        WriteTable(0, c.entries);
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        EXPECT_EQ(Free(list), c.free) << c.name;
    }
}

TEST_F(MbrTest, EntriesReadFromTables)
{
    MakeDisc(100000);
    // Bytes 510 and 511 stay zero, yet the entries are expected in the list: reading does not
    // depend on the signature.
    std::vector<uint8_t> mbr(512);
    auto put = [&](int slot, uint8_t type, const uint8_t* chsFirst, const uint8_t* chsLast, uint32_t start,
                   uint32_t count) {
        uint8_t* e = mbr.data() + 446 + 16 * slot;
        std::memcpy(e + 1, chsFirst, 3);
        e[4] = type;
        std::memcpy(e + 5, chsLast, 3);
        std::memcpy(e + 8, &start, 4);
        std::memcpy(e + 12, &count, 4);
    };
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t head1[3] = {1, 1, 0};  // sector 63
    const uint8_t head2[3] = {2, 63, 0}; // sector 188
    put(0, 12, head1, head2, 5000, 99);  // CHS wins over the sector fields
    put(1, 6, none, none, 1000, 500);
    put(2, 7, none, none, 2000, 500);
    put(3, 0x83, none, none, 0x80000000u, 10); // a start of 2^31 or more is not followed
    WriteImage("d.img", 0, mbr);
    std::vector<uint8_t> boot(512);
    std::memcpy(boot.data() + 54, "VORN    ", 8);
    WriteImage("d.img", 1000, boot);
    std::memcpy(boot.data() + 54, "        ", 8);
    WriteImage("d.img", 2000, boot);

    TDisc disc(0);
    TIdeDiscPartition list(&disc);
    // Both CHS ends are inclusive, so the first count is 188 - 63 + 1 = 126. An all-zero CHS has
    // no valid sector number, which leaves the stored start and count to apply.
    ASSERT_EQ(Listed(list), "63 126 0xc\n1000 500 0x6\n2000 500 0x7\n");
    EXPECT_STREQ(list.GetEntry(0)->GetTypeName(), "FAT32");  // no factory for type 12, no label
    EXPECT_STREQ(list.GetEntry(1)->GetTypeName(), "FAT16");  // the FAT class ignores its label
    EXPECT_STREQ(list.GetEntry(2)->GetTypeName(), " ");      // eight blanks leave one
    EXPECT_EQ(list.GetRoot()->GetChild(3), nullptr);
}

TEST_F(MbrTest, MalformedChainsAreBounded)
{
    struct Case {
        const char* name;
        // Partition starts count from their own table, links from the outermost extended
        // partition: in the third case the link 2000 leads to 1000 + 2000 = 3000, whose partition
        // is at 3010. 0xFFFFFC18 is 2^32 - 1000, so adding 1000 gives 0 in 32 bits.
        std::vector<std::pair<uint64_t, std::vector<Entry>>> tables;
        const char* partitions;
    } cases[] = {
        {"a nested table linking to itself",
         {{0, {{0x0F, 1000, 9000}}}, {1000, {{6, 10, 100}, {0x0F, 0, 9000}}}},
         "1010 100 0x6\n"},
        {"a link that wraps round to the MBR",
         {{0, {{0x05, 1000, 9000}}}, {1000, {{6, 10, 100}, {0x05, 0xFFFFFC18u, 1}}}},
         "1010 100 0x6\n"},
        {"two tables linking to each other",
         {{0, {{0x0F, 1000, 9000}}}, {1000, {{6, 10, 100}, {0x0F, 2000, 100}}}, {3000, {{6, 10, 100}, {0x0F, 0, 100}}}},
         "1010 100 0x6\n3010 100 0x6\n"},
        {"a nested table past the end of the disc",
         {{0, {{0x0F, 200000, 10}}}},
         ""},
    };
    for (const auto& c : cases) {
        MakeDisc(100000);
        for (const auto& [sector, entries] : c.tables)
            WriteTable(sector, entries);
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        EXPECT_EQ(Listed(list), c.partitions) << c.name;
        // A loop has to be cut by the reader itself, not by the list filling up.
        EXPECT_FALSE(list.HasOverflowed()) << c.name;
    }
}

TEST_F(MbrTest, DeepChainsStopAndFullListsSaySo)
{
    // 150 nested tables, each with two partitions and a link to the next.
    MakeDisc(200000);
    WriteTable(0, {{0x0F, 1000, 190000}});
    // Table i sits at 1000 + 1000 * i and links to the next one. The gaps of 99 and 701 sectors
    // are too small to be listed, so partitions, up to 300 of them, fill the list.
    for (uint32_t i = 0; i < 150; ++i)
        WriteTable(1000 + 1000 * i, {{6, 1, 100}, {6, 200, 100}, {0x0F, 1000 * (i + 1), 1000}});
    TDisc disc(0);
    TIdeDiscPartition list(&disc);
    EXPECT_TRUE(list.HasOverflowed());
    EXPECT_EQ(list.GetCount(), TDiscPartition::kMaxEntries);
}
