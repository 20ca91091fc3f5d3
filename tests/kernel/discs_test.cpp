/*
 * Checks disc services that work on image files: size and geometry, sector reads and writes, and
 * the smaller queries about name, cache and readiness. A test first makes images of a given number
 * of 512-byte sectors, then names them in a machine file, and from then on uses disc numbers.
 * Contents are compared through the host file, so a write is proved by what reached the image and
 * not by reading it back alone. Refusals are checked together with the host error they leave.
 */
#include "kernel/discs.h"

#include "kernel/service.h"
#include "tests/common/disc_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Floppy units follow on from this number: unit 1 is disc 0x101, and hard discs are numbered from
// 0.
constexpr uint32_t kFloppy0 = 0x100;

struct Size {
    bool ok = false;
    uint16_t bytesPerSector = 0;
    uint64_t sectors = 0;
    uint16_t sectorsPerTrack = 0;
    uint16_t heads = 0;
};

// Gathers the output parameters into one value, so that a test can check a single field. The
// defaults stand in for anything a refused call does not write.
Size DiscSize(uint32_t disc)
{
    Size size;
    size.ok = GetDiscSize64(disc, size.bytesPerSector, size.sectors, size.sectorsPerTrack, size.heads);
    return size;
}

// Byte i is seed + 7 * i, cut to 8 bits: with seed 1 the data starts 1, 8, 15, and byte 37 is 260
// - 256 = 4. The sequence repeats after 256 bytes.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}

} // namespace

TEST_F(DiscImageTest, SizesAndGeometry)
{
    MakeImage("d0.img", 1000);
    MakeImage("d1.img", 300);
    MakeImage("fd.img", 2880);
    std::filesystem::create_directory(m_base / "folder");
    // Discs 1 and 4 share one image, so the difference in their geometry can come only from their
    // keys: 16 heads and 32 sectors are accepted, 0 heads and 64 sectors are not.
    UseMachine("disc.0 = d0.img\ndisc.1 = d1.img\ndisc.1.heads = 16\ndisc.1.sectors_per_track = 32\n"
               "disc.2 = missing.img\ndisc.3 = folder\ndisc.4 = d1.img\ndisc.4.heads = 0\n"
               "disc.4.sectors_per_track = 64\nfloppy.0 = fd.img\n");
    struct Case {
        uint32_t disc;
        bool ok;
        uint64_t sectors;
        uint16_t sectorsPerTrack;
        uint16_t heads;
    } cases[] = {
        {0, true, 1000, 63, 255},
        {1, true, 300, 32, 16},
        {2, false, 0, 0, 0},      // the image is missing
        {3, false, 0, 0, 0},      // a folder is no image
        {4, true, 300, 63, 255},  // geometry out of range: the default
        {5, false, 0, 0, 0},      // no key
        {16, false, 0, 0, 0},     // past the hard discs
        {kFloppy0, true, 2880, 18, 2},
        {kFloppy0 + 1, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Size size = DiscSize(c.disc);
        EXPECT_EQ(size.ok, c.ok) << c.disc;
        // The sizes of a refused disc are not compared, only the refusal itself.
        if (!c.ok)
            continue;
        EXPECT_EQ(size.bytesPerSector, 512) << c.disc;
        EXPECT_EQ(size.sectors, c.sectors) << c.disc;
        EXPECT_EQ(size.sectorsPerTrack, c.sectorsPerTrack) << c.disc;
        EXPECT_EQ(size.heads, c.heads) << c.disc;
    }
    uint16_t bytes = 0;
    uint32_t count = 0;
    EXPECT_TRUE(GetDiscSize(1, bytes, count));
    EXPECT_EQ(count, 300u);
    EXPECT_FALSE(GetDiscSize(2, bytes, count));
    EXPECT_STREQ(LastHostError(), std::strerror(ENOENT));
    // The hook spends itself on one call: the first query fails, and the same query right after it
    // succeeds.
    FailNextCall(Gate::GetDiscSize64);
    EXPECT_FALSE(DiscSize(0).ok);
    EXPECT_TRUE(DiscSize(0).ok);
}

TEST_F(DiscImageTest, CountsBeyond32Bits)
{
    // This is 2^32 + 16 sectors, so a count cut to 32 bits would show up as 16.
    MakeImage("huge.img", 0x100000010ull);
    UseMachine("disc.0 = huge.img\n");
    EXPECT_EQ(DiscSize(0).sectors, 0x100000010ull);
    uint16_t bytes = 0;
    uint32_t count = 0;
    ASSERT_TRUE(GetDiscSize(0, bytes, count));
    EXPECT_EQ(count, 0xFFFFFFFFu); // clamped, never wrapped
    std::vector<uint8_t> data = Pattern(512, 3);
    // Writes the last sector, number 2^32 + 15. Cut to 32 bits it would land in sector 15, and the
    // read of the image below would not find the data.
    ASSERT_TRUE(WriteDiscSectors(0, 0x10000000Full, data.data(), 512));
    EXPECT_EQ(ReadImage("huge.img", 0x10000000Full), data);
}

TEST_F(DiscImageTest, ReadsAndWritesStayInsideTheImage)
{
    MakeImage("d0.img", 8);
    UseMachine("disc.0 = d0.img\n");
    std::vector<uint8_t> data = Pattern(1024, 1);
    // Sectors 6 and 7 are the last two of the eight, so this is the furthest a two-sector transfer
    // can reach.
    ASSERT_TRUE(WriteDiscSectors(0, 6, data.data(), 1024));
    EXPECT_EQ(ReadImage("d0.img", 6, 2), data);
    std::vector<uint8_t> back(1024);
    ASSERT_TRUE(ReadDiscSectors(0, 6, back.data(), 1024));
    EXPECT_EQ(back, data);
    struct Case {
        uint64_t first;
        uint32_t bytes;
        // For ~0 the sum of first sector and length wraps round to 0, so a range check built on
        // that sum would let it pass. The first row starts inside the image and must still be
        // refused as a whole.
        int error;
    } refused[] = {
        {7, 1024, ENXIO},  // the second sector is past the end
        {8, 512, ENXIO},
        {~0ull, 512, ENXIO},
        {0, 100, EINVAL},  // not whole sectors
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ReadDiscSectors(0, c.first, back.data(), c.bytes)) << c.first;
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.first;
        EXPECT_FALSE(WriteDiscSectors(0, c.first, data.data(), c.bytes)) << c.first;
        EXPECT_STREQ(LastHostError(), std::strerror(c.error)) << c.first;
    }
    EXPECT_EQ(std::filesystem::file_size(m_base / "d0.img"), 8u * 512); // never grown
    EXPECT_FALSE(ReadDiscSectors(1, 0, back.data(), 512));
    EXPECT_STREQ(LastHostError(), std::strerror(ENODEV));
    FailNextCall(Gate::WriteDiscSectors);
    EXPECT_FALSE(WriteDiscSectors(0, 0, data.data(), 512));
    // The sector still holds zeros, so the failed call stopped before it wrote the pattern.
    EXPECT_EQ(ReadImage("d0.img", 0), std::vector<uint8_t>(512, 0));
}

TEST_F(DiscImageTest, ReadOnlyImage)
{
    MakeImage("ro.img", 4);
    std::filesystem::permissions(m_base / "ro.img", std::filesystem::perms::owner_read);
    UseMachine("disc.0 = ro.img\n");
    // A process with rights such as root's can open the file for writing in spite of its mode. The
    // image would not be read-only for it, and the refusals below could not be expected.
    if (std::ofstream(m_base / "ro.img", std::ios::app))
        GTEST_SKIP() << "the test runs with rights that ignore file modes";
    std::vector<uint8_t> data(512);
    EXPECT_TRUE(ReadDiscSectors(0, 0, data.data(), 512));
    EXPECT_FALSE(WriteDiscSectors(0, 0, data.data(), 512));
    EXPECT_STREQ(LastHostError(), std::strerror(EROFS));
    // Being ready and being writable are separate answers: an image that can only be read still
    // counts as ready.
    EXPECT_FALSE(PrepareDiscWrite(0));
    EXPECT_TRUE(IsDiscReady(0));
}

TEST_F(DiscImageTest, DiscServices)
{
    MakeImage("first.img", 4);
    MakeImage("fd.img", 2880);
    UseMachine("disc.0 = first.img\nfloppy.1 = fd.img\n");
    char name[64] = {};
    ASSERT_TRUE(GetDiscName(0, name, sizeof name));
    EXPECT_STREQ(name, "first.img");
    // The name "first.img" has 9 characters and needs 10 bytes with its terminator. The call fails
    // instead of cutting the name.
    EXPECT_FALSE(GetDiscName(0, name, 9)); // no room for the terminator
    // Starts at 1, so the 0 expected below has to be written by the call.
    uint64_t bytes = 1;
    EXPECT_TRUE(GetDiscCachedBytes(0, bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(GetDiscLockedBytes(0, bytes));
    EXPECT_FALSE(GetDiscCachedBytes(1, bytes));
    EXPECT_TRUE(IsDiscReady(0));
    EXPECT_FALSE(IsDiscReady(1));
    EXPECT_TRUE(PrepareDiscWrite(0));
    EXPECT_TRUE(SyncDiscPartitions(0));
    EXPECT_FALSE(SyncDiscPartitions(1));

    uint32_t disc = 0;
    EXPECT_FALSE(GetFloppyDisc(0, disc)); // unit 0 has no image
    EXPECT_FALSE(GetFloppyDisc(2, disc));
    ASSERT_TRUE(GetFloppyDisc(1, disc));
    EXPECT_EQ(disc, kFloppy0 + 1);
    // The new geometry changes how the sectors are divided, not how many there are: the size still
    // reports 2880 sectors. The calls further down are refused for a sector size of 1024 and for 0
    // sectors per track.
    EXPECT_TRUE(SetFloppyGeometry(disc, 512, 2880, 9, 1));
    Size size = DiscSize(disc);
    EXPECT_EQ(size.sectorsPerTrack, 9);
    EXPECT_EQ(size.heads, 1);
    EXPECT_EQ(size.sectors, 2880u);
    EXPECT_FALSE(SetFloppyGeometry(disc, 1024, 2880, 18, 2));
    EXPECT_FALSE(SetFloppyGeometry(disc, 512, 2880, 0, 2));
    EXPECT_FALSE(SetFloppyGeometry(0, 512, 2880, 18, 2)); // a hard disc
}
