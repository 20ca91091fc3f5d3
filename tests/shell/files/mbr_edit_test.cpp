#include "tests/shell/files/mbr_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t kMb = 2048;

} // namespace

TEST_F(MbrTest, ThreePartitionsOnAnEmptyDisc)
{
    MakeDisc(200 * kMb);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add("FAT16", 20 * kMb), 1) << i;
    TDisc disc(0);
    TIdeDiscPartition list(&disc);
    TIdePartitionTable* root = list.GetRoot();
    ASSERT_TRUE(root->GetChild(2)->IsTable());
    auto* extended = static_cast<TIdePartitionTable*>(root->GetChild(2));
    EXPECT_EQ(extended->GetType(), 0x0F);
    EXPECT_EQ(extended->GetStart(), 63u + 2 * 20 * kMb);
    EXPECT_EQ(extended->GetEnd(), 200u * kMb); // the whole free area
    EXPECT_EQ(extended->GetChild(0)->GetStart(), extended->GetStart() + 1);
    std::vector<uint8_t> mbr = ReadImage("d.img", 0);
    EXPECT_EQ(mbr[446], 0x80); // the first partition boots
    EXPECT_EQ(mbr[446 + 16], 0);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(Listed(list), "63 40960 0x6\n41023 40960 0x6\n81984 40960 0x6\n");
    EXPECT_EQ(Partx(), "63 40960 0x6\n41023 40960 0x6\n81983 327617 0xf\n81984 40960 0x6\n");
    EXPECT_EQ(Tool("sfdisk --verify " + ImagePath("d.img")), 0) << ToolOutput();
    for (uint64_t start : {63ull, 41023ull, 81984ull})
        EXPECT_EQ(CheckFat("d.img", start, 40960), 0) << ToolOutput();
}

TEST_F(MbrTest, EightPartitionsAsTheLinuxToolsRead)
{
    MakeDisc(200 * kMb);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(Add(i % 2 ? "FAT12" : "FAT16", 10 * kMb), 1) << i;
    std::string listed = ReadBack();
    EXPECT_EQ(PartxPartitions(), listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 8);
}

TEST_F(MbrTest, RemovingKeepsEveryOtherPartition)
{
    MakeDisc(200 * kMb);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Add("FAT16", 20 * kMb), 1);
    std::string before = ReadBack();
    {
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        list.RemovePartition(2); // the first partition of the extended table
        EXPECT_EQ(list.GetCount(), 4); // taken out of the list: P0, P1, P3, the free area
    }
    // The free area now begins behind the nested table's own sector, so the
    // new partition cannot overwrite the table.
    ASSERT_EQ(Add("FAT16", 10 * kMb), 1);
    std::string after = ReadBack();
    std::istringstream old(before);
    for (std::string line; std::getline(old, line);) {
        if (line.rfind("81984 ", 0) == 0)
            continue; // the removed one
        EXPECT_NE(after.find(line), std::string::npos) << line << " lost: " << after;
    }
    EXPECT_NE(after.find("81984 20480 0x6"), std::string::npos) << after; // right behind the table
    EXPECT_EQ(PartxPartitions(), after);
}

TEST_F(MbrTest, RemovingShrinksAndDropsNestedTables)
{
    MakeDisc(200 * kMb);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add("FAT16", 20 * kMb), 1);
    {
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        list.RemovePartition(2); // the only partition of the nested table
    }
    std::vector<uint8_t> mbr = ReadImage("d.img", 0);
    EXPECT_EQ(std::vector<uint8_t>(mbr.begin() + 446 + 32, mbr.begin() + 446 + 48), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(ReadBack(), "63 40960 0x6\n41023 40960 0x6\n");

    // A partition that ends where its extended partition ends shrinks it.
    MakeDisc(81983 + 1 + 20 * kMb + 100);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add("FAT16", 20 * kMb), 1);
    ASSERT_EQ(Add("FAT12", 99 - 63), 0); // no free area that large: the end is too small
    {
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        auto* extended = static_cast<TIdePartitionTable*>(list.GetRoot()->GetChild(2));
        EXPECT_EQ(extended->GetEnd(), 81983u + 1 + 20 * kMb + 100);
    }
}

TEST_F(MbrTest, TablesGetTheirSignatureWhenWritten)
{
    MakeDisc(100 * kMb);
    ASSERT_EQ(Add("FAT12", 2 * kMb), 1);
    std::vector<uint8_t> mbr = ReadImage("d.img", 0);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    EXPECT_EQ(ReadImage("d.img", 63)[3], 0x03 * 3 & 0xFF); // the boot code's byte 3
}

TEST_F(MbrTest, RefusedPartitions)
{
    MakeDisc(100 * kMb);
    struct Case {
        const char* fileSystem;
        uint64_t sectors;
    } cases[] = {
        {"fat32", 10 * kMb},      // names are exact
        {"NTFS", 10 * kMb},
        {"FAT16", 200 * kMb},     // larger than the disc
        {"FAT16", 0},
        {"FAT16", 0x100000000ull}, // more than an entry can count
        {"FAT32", 10 * kMb},      // too small for FAT32: the format fails
    };
    for (const auto& c : cases)
        EXPECT_EQ(Add(c.fileSystem, c.sectors), 0) << c.fileSystem << " " << c.sectors;
    EXPECT_EQ(ReadBack(), "");
}
