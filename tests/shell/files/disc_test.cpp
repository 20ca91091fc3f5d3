#include "shell/files/disc.h"
#include "shell/files/drive_info.h"

#include "kernel/service.h"
#include "tests/common/disc_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

TEST(Chs, FromAndToSectors)
{
    struct Case {
        uint64_t lba;
        uint32_t sectorsPerTrack;
        uint32_t heads;
        std::array<uint8_t, 3> chs;
    } cases[] = {
        {2000000, 63, 255, {0x7E, 0x03, 0x7C}}, // cylinder 124, head 126, sector 3
        {0, 63, 255, {0x00, 0x01, 0x00}},
        {62, 63, 255, {0x00, 0x3F, 0x00}},
        {63, 63, 255, {0x01, 0x01, 0x00}},
        {16450559, 63, 255, {0xFE, 0xFF, 0xFF}},  // the last sector of cylinder 1023
        {16450560, 63, 255, {0xFE, 0xFF, 0xFF}},  // beyond: cylinder 1023, last head, last sector
        {0x200000000ull, 63, 255, {0xFE, 0xFF, 0xFF}},
        {2879, 18, 2, {0x01, 0x12, 0x4F}},
        {100, 0, 0, {0xFF, 0xFF, 0xFF}},          // no geometry
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 3> chs{};
        LbaToChs(c.lba, c.sectorsPerTrack, c.heads, chs.data());
        EXPECT_EQ(chs, c.chs) << c.lba;
        uint32_t back = ChsToLba(c.chs.data(), c.sectorsPerTrack, c.heads);
        bool usable = c.lba < 1023ull * c.heads * c.sectorsPerTrack;
        EXPECT_EQ(back, usable ? c.lba : 0) << c.lba;
    }
    const uint8_t noSector[3] = {0, 0, 0};
    EXPECT_EQ(ChsToLba(noSector, 63, 255), 0u);
    const uint8_t first[3] = {0, 1, 0};
    EXPECT_EQ(ChsToLba(first, kUnknownGeometry, kUnknownGeometry), 0u);
}

TEST_F(DiscImageTest, DiscObjects)
{
    MakeImage("d0.img", 5000);
    MakeImage("fd.img", 2880);
    std::vector<uint8_t> mbr(512);
    mbr[450] = 0xEE;
    WriteImage("d0.img", 0, mbr);
    UseMachine("disc.0 = d0.img\nfloppy.0 = fd.img\n");

    TDisc missing(3);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetDiscNumber(), 0);
    EXPECT_EQ(missing.GetSectorCount(), 0u);
    EXPECT_EQ(missing.IsGpt(), 0);
    EXPECT_EQ(missing.WaitReady(), 0); // a disc that never gets ready: given up after about ten seconds

    TDisc disc(0);
    ASSERT_TRUE(disc.IsValid());
    EXPECT_EQ(disc.GetSectorCount(), 5000u);
    EXPECT_EQ(disc.GetSectorsPerTrack(), 63u);
    EXPECT_EQ(disc.IsGpt(), 1);
    EXPECT_EQ(disc.FindDrive(0), 0); // host folders map no partition
    EXPECT_EQ(disc.WaitReady(), 1);

    // Without the 64-bit size service, the 32-bit one serves without geometry.
    FailNextCall(Gate::GetDiscSize64);
    TDisc older(0);
    EXPECT_TRUE(older.IsValid());
    EXPECT_EQ(older.GetSectorCount(), 5000u);
    EXPECT_EQ(older.GetSectorsPerTrack(), kUnknownGeometry);
    EXPECT_EQ(older.GetHeads(), kUnknownGeometry);

    TDisc floppy(0, 512, 2880, 18, 2);
    EXPECT_TRUE(floppy.IsValid());
    EXPECT_EQ(floppy.GetSectorCount(), 2880u);
    TDisc unknownFloppy(1, 512, 2880, 18, 2);
    EXPECT_FALSE(unknownFloppy.IsValid());

    uint8_t sector[512];
    std::memset(sector, 0x77, sizeof sector);
    EXPECT_FALSE(disc.HasFailed());
    EXPECT_EQ(disc.Read(sector, 5000, 512), 0);
    EXPECT_EQ(sector[0], 0); // a failed read leaves zeros, not stale data
    EXPECT_EQ(disc.Write(sector, 6000, 512), 0);
    ASSERT_TRUE(disc.HasFailed());
    EXPECT_FALSE(disc.FailedOnWrite()); // the first failure is kept
    EXPECT_EQ(disc.GetFailedSector(), 5000u);
    EXPECT_STRNE(disc.GetFailureReason(), "");
}

TEST_F(DiscImageTest, DriveInfo)
{
    std::filesystem::create_directories(m_base / "c");
    WriteHost("fs.img", "raw");
    UseMachine("drive.c = c\n");
    TDriveInfo c(2);
    EXPECT_TRUE(c.IsValid());
    EXPECT_EQ(c.GetDrive(), 2);
    EXPECT_GT(c.GetTotalSectors(), 0);
    EXPECT_GE(c.GetFreeSectors(), 0);
    FailNextCall(Gate::GetDriveFreeSectors);
    EXPECT_EQ(c.GetFreeSectors(), -1);

    TDriveInfo none(5);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetDrive(), 0);
    EXPECT_EQ(none.GetTotalSectors(), 0);

    EXPECT_EQ(TDriveInfo::Open(2), nullptr); // C: is taken
    TDriveInfo* f = TDriveInfo::Open(5);
    ASSERT_NE(f, nullptr);
    // The mount goes to F: itself, not to the drive 0 that an invalid object reports.
    EXPECT_EQ(f->MountFile("c:\\fs.img"), 0);
    EXPECT_STREQ(LastHostError(), std::strerror(ENOTSUP));
    delete f;
}
