/*
 * Checks the FAT formatter by building a boot sector, formatting a region of a disc image, and
 * reading the raw sectors back. The formatter has to fill in the FAT fields and keep what the boot
 * sector already holds, such as its code, label, media byte and hidden sectors. Markers in and
 * behind the region show that nothing else is overwritten, and fsck.fat and mdir judge the result
 * independently. Refused formats must leave the first sector as it was.
 */
#include "kernel/fat_format.h"

#include "kernel/service.h"
#include "tests/common/disc_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Multi-byte fields are stored low byte first: the bytes 0x40 0x0B give 0x0B40, which is 2880.
uint32_t Get16(const std::vector<uint8_t>& s, size_t at) { return s[at] | s[at + 1] << 8; }
uint32_t Get32(const std::vector<uint8_t>& s, size_t at) { return Get16(s, at) | Get16(s, at + 2) << 16; }

void Put16(std::vector<uint8_t>& s, size_t at, uint32_t value)
{
    s[at] = static_cast<uint8_t>(value);
    s[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A boot sector as the system writes it before a format: jump, OEM name, a
// parameter block with its FAT fields 0, boot code and the signature.
std::vector<uint8_t> BootSector(uint32_t reserved, uint32_t hidden, uint32_t total, uint8_t media)
{
    std::vector<uint8_t> s(512);
    // Fills the area for boot code with bytes that change from place to place, so that code moved
    // or overwritten by the format is noticed.
    for (size_t i = 62; i < 510; ++i)
        s[i] = static_cast<uint8_t>(i);
    std::memcpy(s.data(), "\xEB\x3C\x90Vorn    ", 11);
    Put16(s, 11, 512);
    Put16(s, 14, reserved);
    // A total below 65536 goes into the 16-bit field at 19, a larger one into the 32-bit field at
    // 32, with the other field 0. For 79999, which is 0x1387F, bytes 32 and 34 get 0x387F and 1.
    Put16(s, 19, total < 0x10000 ? total : 0);
    s[21] = media;
    Put16(s, 24, 18);
    Put16(s, 26, 2);
    Put16(s, 28, hidden);
    Put16(s, 32, total < 0x10000 ? 0 : total);
    Put16(s, 34, total < 0x10000 ? 0 : total >> 16);
    std::memcpy(s.data() + 54, "VORN    ", 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

using FatFormatTest = DiscImageTest;

} // namespace

TEST_F(FatFormatTest, FloppyKeepsBootCodeAndLoader)
{
    MakeImage("fd.img", 2880);
    // The 14 reserved sectors are the boot sector and the 13 sectors of loader behind it.
    // Formatting must start its tables after them.
    std::vector<uint8_t> boot = BootSector(14, 14, 2880, 0xF0);
    std::vector<uint8_t> loader(13 * 512, 0x5A);
    WriteImage("fd.img", 0, boot);
    WriteImage("fd.img", 1, loader);
    UseMachine("floppy.0 = fd.img\n");
    ASSERT_TRUE(FormatFileSystem(0x100, 0, 2866, "FAT12")) << LastHostError();

    std::vector<uint8_t> s = ReadImage("fd.img", 0);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 11), std::vector<uint8_t>(boot.begin(), boot.begin() + 11));
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 62, s.end()), std::vector<uint8_t>(boot.begin() + 62, boot.end()));
    EXPECT_EQ(s[13], 1);               // sectors per cluster
    EXPECT_EQ(Get16(s, 14), 14u);      // the reserved sectors as written
    EXPECT_EQ(s[16], 2);
    EXPECT_EQ(Get16(s, 17), 224u);
    EXPECT_EQ(Get16(s, 19), 2866u);    // the size asked, below the 2880 written
    EXPECT_EQ(s[21], 0xF0);
    // The root directory takes 224 * 32 bytes, or 14 sectors. With 14 reserved sectors and two
    // FATs of 9, 2820 clusters remain; 2822 entries of 12 bits are 4233 bytes, which rounds up to
    // 9 sectors.
    EXPECT_EQ(Get16(s, 22), 9u);
    EXPECT_EQ(Get32(s, 28), 14u);      // hidden sectors kept: the boot code reads them
    EXPECT_EQ(std::string(s.begin() + 54, s.begin() + 62), "VORN    "); // the label as written
    EXPECT_EQ(ReadImage("fd.img", 1, 13), loader);
    // The first FAT starts right after the reserved sectors. Its first three bytes hold the two
    // reserved 12-bit entries, 0xFF0 with the media byte and 0xFFF; the 0 after them belongs to a
    // free cluster.
    std::vector<uint8_t> fat = ReadImage("fd.img", 14);
    EXPECT_EQ(std::vector<uint8_t>(fat.begin(), fat.begin() + 4), (std::vector<uint8_t>{0xF0, 0xFF, 0xFF, 0}));
    EXPECT_EQ(Tool("fsck.fat -n " + ImagePath("fd.img")), 0) << ToolOutput();
    EXPECT_EQ(Tool("mdir -i " + ImagePath("fd.img") + " ::"), 0) << ToolOutput();
}

TEST_F(FatFormatTest, PartitionsAreCheckedByTheLinuxTools)
{
    struct Case {
        const char* type;
        uint32_t first;
        uint32_t count;
        uint32_t sectorsPerCluster;
    } cases[] = {
        {"FAT16", 0, 80000, 4},
        {"FAT16", 2048, 40000, 4},
        {"FAT32", 0, 300000, 1},
        {"FAT32", 63, 600000, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " from " + std::to_string(c.first));
        // The 100 sectors behind the region give an overrun a place to show up, and the marker at
        // the region's end detects it.
        MakeImage("d.img", c.first + c.count + 100);
        std::vector<uint8_t> marker(512, 0xA5);
        uint32_t dataSector = c.first + c.count - 10;
        WriteImage("d.img", dataSector, marker);
        WriteImage("d.img", c.first + c.count, marker);
        // The total in the boot sector is one less than the count passed in, so the check below
        // can tell which of the two was used.
        std::vector<uint8_t> boot = BootSector(0, 0, c.count - 1, 0xF8);
        WriteImage("d.img", c.first, boot);
        UseMachine("disc.0 = d.img\n");
        ASSERT_TRUE(FormatFileSystem(0, c.first, c.count, c.type)) << LastHostError();

        std::vector<uint8_t> s = ReadImage("d.img", c.first);
        EXPECT_EQ(s[13], c.sectorsPerCluster);
        EXPECT_EQ(Get16(s, 19) ? Get16(s, 19) : Get32(s, 32), c.count - 1); // the total the boot sector gave
        EXPECT_EQ(ReadImage("d.img", dataSector), marker);              // the data area is not written
        EXPECT_EQ(ReadImage("d.img", c.first + c.count), marker);       // nor anything behind the region
        // The mtools programs take a byte offset after "@@": a region at sector 2048 starts at
        // byte 1048576.
        std::string image = ImagePath("d.img") + "@@" + std::to_string(c.first * 512ull);
        EXPECT_EQ(Tool("mdir -i " + image + " ::"), 0) << ToolOutput();
        // The call hands fsck.fat the image without an offset, so it can judge only a file system
        // that starts at sector 0.
        if (c.first == 0) {
            EXPECT_EQ(Tool("fsck.fat -n " + ImagePath("d.img")), 0) << ToolOutput();
        }
        if (std::string(c.type) == "FAT32") {
            EXPECT_EQ(Get16(s, 48), 1u); // FSInfo
            EXPECT_EQ(Get16(s, 50), 6u); // backup boot sector
            EXPECT_EQ(ReadImage("d.img", c.first + 6), s);
            EXPECT_EQ(std::string(s.begin() + 82, s.begin() + 90), "FAT32   ");
            // The FAT32 parameter block is longer and ends at byte 90, so the boot code is kept
            // from there on and not from 62.
            EXPECT_EQ(std::vector<uint8_t>(s.begin() + 90, s.end()), std::vector<uint8_t>(boot.begin() + 90, boot.end()));
        }
    }
}

TEST_F(FatFormatTest, RefusedFormats)
{
    MakeImage("d.img", 700000);
    // The total is 0 here, so the boot sector gives no size of its own and the count passed in has
    // to decide.
    WriteImage("d.img", 0, BootSector(0, 0, 0, 0xF8));
    WriteImage("d.img", 10, BootSector(60000, 0, 0, 0xF8));
    UseMachine("disc.0 = d.img\n");
    // The type has to suit the number of clusters. FAT32 needs at least 65525, which 20000 sectors
    // cannot give, and FAT16 needs 4085, more than 4000 sectors. FAT12 ends at 4084, while 600000
    // sectors make over 4600 clusters even at 128 sectors each.
    struct Case {
        uint32_t disc;
        uint32_t first;
        uint32_t count;
        const char* type;
    } cases[] = {
        {0, 0, 100000, "NTFS"},
        {0, 0, 100000, "fat32"},    // names are exact
        {0, 0, 100000, nullptr},
        {0, 0, 0, "FAT16"},
        {0, 0, 20000, "FAT32"},     // too few clusters for FAT32
        {0, 0, 4000, "FAT16"},      // and for FAT16
        {0, 0, 600000, "FAT12"},    // too many for FAT12
        {0, 0, 700001, "FAT16"},    // past the end of the image
        {0, 10, 50000, "FAT16"},    // the reserved sectors leave no room
        {1, 0, 10000, "FAT12"},     // no such disc
    };
    std::vector<uint8_t> before = ReadImage("d.img", 0);
    for (const auto& c : cases) {
        EXPECT_FALSE(FormatFileSystem(c.disc, c.first, c.count, c.type)) << (c.type ? c.type : "null") << " " << c.count;
        EXPECT_EQ(ReadImage("d.img", 0), before);
    }
    // The call that fails through the hook is repeated unchanged and then succeeds, so the refusal
    // had no other cause.
    FailNextCall(Gate::FormatFileSystem);
    EXPECT_FALSE(FormatFileSystem(0, 0, 100000, "FAT16"));
    EXPECT_TRUE(FormatFileSystem(0, 0, 100000, "FAT16"));
}
