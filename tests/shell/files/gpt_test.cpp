#include "shell/files/disc.h"
#include "shell/files/gpt_disc_partition.h"

#include "kernel/crc.h"
#include "kernel/guids.h"
#include "tests/common/disc_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kSectors = 400000;

uint64_t Get64(const std::vector<uint8_t>& s, size_t at)
{
    uint64_t value = 0;
    std::memcpy(&value, s.data() + at, 8);
    return value;
}

uint32_t Get32(const std::vector<uint8_t>& s, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, s.data() + at, 4);
    return value;
}

template <class T>
void Put(std::vector<uint8_t>& s, size_t at, T value)
{
    std::memcpy(s.data() + at, &value, sizeof value);
}

uint32_t Crc(const uint8_t* data, size_t length)
{
    uint32_t crc = 0;
    CalculateCrc32(0xFFFFFFFF, data, static_cast<uint32_t>(length), crc);
    return crc;
}

class GptTest : public DiscImageTest {
protected:
    // An empty table on a fresh disc, with the protective MBR of INITHD /U.
    void MakeGptDisc(uint64_t sectors = kSectors)
    {
        MakeImage("g.img", sectors);
        std::vector<uint8_t> mbr(512);
        uint8_t entry[16] = {0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sectors - 1, 0xFFFFFFFF));
        std::memcpy(entry + 12, &count, 4);
        std::memcpy(mbr.data() + 446, entry, 16);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        WriteImage("g.img", 0, mbr);
        UseMachine("disc.0 = g.img\n");
        UseFixedGuids(0x11);
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        ASSERT_EQ(gpt.WriteDefault(), 1);
    }

    // Adds a partition as MKPART does (read, add, write); its result.
    int Add(const char* fileSystem, uint64_t sectors)
    {
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        std::vector<uint8_t> code(446, 0x90);
        std::memcpy(code.data(), "\xEB\x3C\x90Vorn    ", 11); // the system's boot sector
        int ok = gpt.AddPartition(fileSystem, sectors, code.data(), static_cast<int>(code.size()));
        if (ok)
            gpt.WriteDefault();
        return ok;
    }

    // "first-last type name" of every record a new read gives.
    std::string Records()
    {
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        if (!gpt.HasTable())
            return "no table";
        std::string out;
        for (int i = 0; i < gpt.GetRecordCount(); ++i) {
            const TGptPartitionEntry& r = gpt.GetRecord(i);
            out += std::to_string(r.GetFirstLba()) + "-" + std::to_string(r.GetLastLba()) + " " + r.GetTypeText() +
                   " " + r.GetNameText() + "\n";
        }
        return out;
    }

    // Rewrites a header with its CRC made right again.
    void WriteHeader(uint64_t lba, std::vector<uint8_t> header)
    {
        Put<uint32_t>(header, 16, 0);
        Put<uint32_t>(header, 16, Crc(header.data(), std::min<uint32_t>(Get32(header, 12), 512)));
        WriteImage("g.img", lba, header);
    }

    // Writes entry `index` of the primary array and the array CRC.
    void WriteEntry(uint32_t index, const std::vector<uint8_t>& type, uint64_t first, uint64_t last)
    {
        std::vector<uint8_t> array = ReadImage("g.img", 2, 32);
        std::memcpy(array.data() + index * 128, type.data(), 16);
        Put(array, index * 128 + 32, first);
        Put(array, index * 128 + 40, last);
        WriteImage("g.img", 2, array);
        std::vector<uint8_t> header = ReadImage("g.img", 1);
        Put<uint32_t>(header, 88, Crc(array.data(), array.size()));
        WriteHeader(1, header);
    }

    bool SgdiskClean()
    {
        return Tool("sgdisk -v " + ImagePath("g.img")) == 0 && ToolOutput().find("No problems found") != std::string::npos;
    }
};

const std::vector<uint8_t> kBasicData = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                         0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

} // namespace

TEST_F(GptTest, NewTable)
{
    MakeGptDisc();
    std::vector<uint8_t> h = ReadImage("g.img", 1);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 8), "EFI PART");
    EXPECT_EQ(Get32(h, 8), 0x00010000u);
    EXPECT_EQ(Get32(h, 12), 92u);
    EXPECT_EQ(Get64(h, 24), 1u);
    EXPECT_EQ(Get64(h, 32), kSectors - 1);
    EXPECT_EQ(Get64(h, 40), 34u);
    EXPECT_EQ(Get64(h, 48), kSectors - 34);
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + 56, h.begin() + 72), std::vector<uint8_t>(16, 0x11));
    EXPECT_EQ(Get64(h, 72), 2u);
    EXPECT_EQ(Get32(h, 80), 128u);
    EXPECT_EQ(Get32(h, 84), 128u);
    EXPECT_EQ(Get32(h, 88), Crc(std::vector<uint8_t>(16384).data(), 16384));
    std::vector<uint8_t> b = ReadImage("g.img", kSectors - 1);
    EXPECT_EQ(Get64(b, 24), kSectors - 1);
    EXPECT_EQ(Get64(b, 32), 1u);
    EXPECT_EQ(Get64(b, 72), kSectors - 33);
    EXPECT_TRUE(SgdiskClean()) << ToolOutput();
    EXPECT_EQ(Records(), "");
}

TEST_F(GptTest, PartitionsAreAddedInTheFirstGap)
{
    MakeGptDisc();
    ASSERT_EQ(Add("FAT32", 100 * 2048), 1);
    std::vector<uint8_t> boot = ReadImage("g.img", 34);
    EXPECT_EQ(Get32(boot, 32), 204800u); // the size asked
    EXPECT_EQ(CheckFat("g.img", 34, 204801), 0) << ToolOutput();
    ASSERT_EQ(Add("EXT4", 1000), 1);
    ASSERT_EQ(Add("EFI", 70000), 1);
    EXPECT_EQ(ReadImage("g.img", 204835), std::vector<uint8_t>(512, 0)); // EXT4: nothing written
    // The system's boot sectors are named by their label at offset 54.
    EXPECT_EQ(Records(), "34-204834 Basic Data VORN\n"
                         "204835-205835 Linux Ext UNKNOWN\n"
                         "205836-275836 EFI System VORN\n");
    EXPECT_EQ(Add("NTFS", 1000), 0); // no format for that name: the table is not written
    EXPECT_EQ(Add("FAT16", kSectors), 0);
    EXPECT_TRUE(SgdiskClean()) << ToolOutput();

    {
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        ASSERT_EQ(gpt.RemovePartition(204835), 1);
        EXPECT_EQ(gpt.RemovePartition(204835), 0);
        gpt.WriteDefault();
    }
    EXPECT_EQ(Records(), "34-204834 Basic Data VORN\n205836-275836 EFI System VORN\n");
    // A gap of exactly the size taken (the entry covers one sector more).
    ASSERT_EQ(Add("EXT4", 1000), 1);
    // Past the last entry the space must be larger than the entry.
    uint64_t tail = (kSectors - 34) - 275837;
    EXPECT_EQ(Add("EXT4", tail - 1), 0);
    EXPECT_EQ(Add("EXT4", tail - 2), 1);
}

TEST_F(GptTest, RepairsFromTheOtherHeader)
{
    MakeGptDisc();
    ASSERT_EQ(Add("EXT4", 5000), 1);
    std::string records = Records();

    // A damaged primary: read from the backup, written back whole, with the
    // repaired header's bytes after 92 zero.
    std::vector<uint8_t> garbage(512, 0xCC);
    WriteImage("g.img", 1, garbage);
    EXPECT_EQ(Records(), records);
    {
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        gpt.WriteDefault();
    }
    std::vector<uint8_t> primary = ReadImage("g.img", 1);
    EXPECT_EQ(Get64(primary, 72), 2u);
    EXPECT_EQ(std::vector<uint8_t>(primary.begin() + 92, primary.end()), std::vector<uint8_t>(420, 0));
    EXPECT_TRUE(SgdiskClean()) << ToolOutput();

    // A primary whose backup lies beyond the disc: the backup goes to the
    // last sector.
    primary = ReadImage("g.img", 1);
    Put<uint64_t>(primary, 32, kSectors + 100);
    WriteHeader(1, primary);
    WriteImage("g.img", kSectors - 1, std::vector<uint8_t>(512, 0));
    {
        TDisc disc(0);
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        gpt.WriteDefault();
    }
    EXPECT_EQ(Get64(ReadImage("g.img", 1), 32), kSectors - 1);
    std::vector<uint8_t> backup = ReadImage("g.img", kSectors - 1);
    EXPECT_EQ(std::string(backup.begin(), backup.begin() + 8), "EFI PART");
    EXPECT_TRUE(SgdiskClean()) << ToolOutput();
}

TEST_F(GptTest, MalformedHeadersAreRefused)
{
    struct Case {
        const char* name;
        size_t offset;
        uint64_t value;
        int width;
    } cases[] = {
        {"header size 91", 12, 91, 4},
        {"header size 513", 12, 513, 4},
        {"a huge entry count", 80, 0xFFFFFFFF, 4},
        {"no entries", 80, 0, 4},
        {"entries that do not fill sectors", 80, 129, 4},
        {"entry size 256", 84, 256, 4},
        {"the array in the usable area", 72, 100, 8},
        {"the array past the end", 72, kSectors - 10, 8},
        {"a header at the wrong place", 24, 7, 8},
        {"usable area past the end", 48, kSectors + 5, 8},
        {"usable area over the backup", 48, kSectors - 20, 8},
        {"first usable after last", 40, kSectors - 30, 8},
    };
    for (const auto& c : cases) {
        MakeGptDisc();
        std::vector<uint8_t> header = ReadImage("g.img", 1);
        if (c.width == 4)
            Put<uint32_t>(header, c.offset, static_cast<uint32_t>(c.value));
        else
            Put<uint64_t>(header, c.offset, c.value);
        WriteHeader(1, header);
        WriteImage("g.img", kSectors - 1, header); // the backup is no good either
        EXPECT_EQ(Records(), "no table") << c.name;
        EXPECT_EQ(Add("EXT4", 100), 0) << c.name;
    }
    // A truncated image: the backup and its array are gone.
    MakeGptDisc();
    std::filesystem::resize_file(m_base / "g.img", 30 * 512);
    UseMachine("disc.0 = g.img\n");
    EXPECT_EQ(Records(), "no table");
}

TEST_F(GptTest, OddEntriesGiveNoFalseGaps)
{
    MakeGptDisc();
    WriteEntry(0, kBasicData, 34, 100000);
    WriteEntry(1, kBasicData, 500, 200000);            // overlaps the first and reaches beyond it
    WriteEntry(2, kBasicData, 202001, kSectors + 20);  // past the usable area
    // The space behind the first entry lies inside the second: the first
    // gap is the one after the second.
    ASSERT_EQ(Add("EXT4", 1000), 1);
    EXPECT_NE(Records().find("200001-201001 Linux Ext"), std::string::npos) << Records();
    // Nothing is left before the misplaced entry, and behind it is no space.
    EXPECT_EQ(Add("EXT4", 1000), 0);
}

TEST_F(GptTest, FormatsBeyond32BitSectorsAreRefused)
{
    MakeGptDisc(0x100000000ull + 400000);
    ASSERT_EQ(Add("EXT4", 0xFFFFFFFFull), 1); // the next gap starts beyond 2^32
    EXPECT_EQ(Add("FAT32", 100000), 0);        // the format service takes 32-bit sector numbers
    EXPECT_EQ(Add("EXT4", 100000), 1);         // no format: the entry is made
    EXPECT_EQ(Records(), "34-4294967329 Linux Ext UNKNOWN\n4294967330-4295067330 Linux Ext UNKNOWN\n");
}

TEST_F(GptTest, RecordNames)
{
    MakeGptDisc();
    struct Case {
        std::vector<uint8_t> type;
        const char* oem;
        const char* name;
        const char* typeText;
    } cases[] = {
        {kBasicData, "MSWIN4.1", "FAT32", "Basic Data"},   // the FAT32 label at 82
        {kBasicData, "mkfs.fat", "FAT16", "Basic Data"},   // the FAT12/16 label at 54
        {kBasicData, "VORN    ", "FAT16", "Basic Data"},
        {kBasicData, "NTFS    ", "NTFS", "Basic Data"},    // the OEM name
        {std::vector<uint8_t>(16, 0x5A), "MSWIN4.1", "UNKNOWN", "5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A"},
    };
    uint64_t first = 1000;
    for (size_t i = 0; i < std::size(cases); ++i, first += 1000) {
        std::vector<uint8_t> boot(512, ' ');
        std::memcpy(boot.data() + 3, cases[i].oem, 8);
        std::memcpy(boot.data() + 54, "FAT16   ", 8);
        std::memcpy(boot.data() + 82, "FAT32   ", 8);
        WriteImage("g.img", first, boot);
        WriteEntry(static_cast<uint32_t>(i), cases[i].type, first, first + 99);
    }
    std::string expected;
    first = 1000;
    for (const auto& c : cases) {
        expected += std::to_string(first) + "-" + std::to_string(first + 99) + " " + c.typeText + " " + c.name + "\n";
        first += 1000;
    }
    EXPECT_EQ(Records(), expected);
}

TEST(GuidText, StoredBytesInTextForm)
{
    TGuid guid{{0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
    char text[40];
    FormatGuid(guid, text);
    EXPECT_STREQ(text, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
}
