/*
 * Checks how drives backed by host folders answer services meant for disc partitions, and which
 * reason is left behind on a refusal. After a refused call the tests read the last host error at
 * once and compare its text with that of the expected errno value. Drives are numbered from 0 for
 * A:, so the mapped drive c: is number 2.
 */
#include "kernel/disc_drives.h"

#include "kernel/service.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

class DiscDrivesTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c" / "sub");
        WriteHost("fs.img", std::string(4096, '\0'));
        UseMachine("drive.c = c\n");
    }
};

} // namespace

TEST_F(DiscDrivesTest, HostFoldersMapNoPartition)
{
    uint32_t disc = 0, start = 0, count = 0;
    uint64_t sector = 0;
    struct Case {
        uint32_t drive;
        int error;
    } cases[] = {
        {2, ENOTBLK}, // C: is a host folder
        {3, ENODEV},  // D: is not mapped
        {40, ENODEV},
    };
    // The four calls must agree on the reason for a drive. The error is read after each one,
    // before the next call can replace it.
    for (const auto& c : cases) {
        EXPECT_FALSE(GetDriveDisc(c.drive, disc));
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.drive;
        EXPECT_FALSE(GetDriveStartSector(c.drive, sector));
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.drive;
        EXPECT_FALSE(GetDrivePartition(c.drive, disc, start, count));
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.drive;
        EXPECT_FALSE(RemoveDrive(c.drive));
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.drive;
    }
    // The refused removal of C: must not have touched the folder behind it.
    EXPECT_TRUE(std::filesystem::exists(m_base / "c" / "sub"));
}

TEST_F(DiscDrivesTest, SizesOfTheHostFileSystem)
{
    uint64_t total = 0, free = 0;
    ASSERT_TRUE(GetDriveTotalSectors(2, total));
    ASSERT_TRUE(GetDriveFreeSectors(2, free));
    EXPECT_GT(total, 0u);
    // The real figures depend on the machine that runs the test, so only their relation is
    // checked.
    EXPECT_LE(free, total);
    EXPECT_FALSE(GetDriveTotalSectors(3, total));
    EXPECT_FALSE(GetDriveFreeSectors(3, free));
    // The same call on the same drive succeeded above, so this failure comes from the hook alone.
    FailNextCall(Gate::GetDriveFreeSectors);
    EXPECT_FALSE(GetDriveFreeSectors(2, free));
}

TEST_F(DiscDrivesTest, MountsAreRefusedWithTheirReason)
{
    // The two flags differ on purpose: preparing looks at the drive alone, while mounting also
    // looks at the path. For drive 5 the preparation succeeds and the mount then fails with a
    // reason that depends on the file.
    struct Case {
        uint32_t drive;
        const char* path;
        bool prepared;
        int error;
    } cases[] = {
        {5, "c:\\fs.img", true, ENOTSUP}, // F: is free, the file exists: no file systems in files here
        {2, "c:\\fs.img", false, EBUSY},  // C: is a host folder
        {25, "c:\\fs.img", false, EINVAL}, // Z: is past the last drive
        {5, "c:\\none.img", true, ENOENT},
        {5, "c:\\sub", true, EISDIR},
    };
    for (const auto& c : cases) {
        // Drive 5 appears in three rows and must be free each time, so a refused mount may not
        // leave the drive taken.
        EXPECT_EQ(PrepareDriveMount(c.drive), c.prepared) << c.drive;
        EXPECT_FALSE(MountFileSystemFile(c.drive, c.path)) << c.path;
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.drive << " " << c.path;
    }
}
