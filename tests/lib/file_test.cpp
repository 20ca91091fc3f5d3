/*
 * Checks TFile against a real host folder that is mounted as drive c:. Each test opens files by
 * their path on that drive, and the base fixture supplies the folder and the machine. Covered are
 * reading up to the end, the neutral answers of a file that did not open, copies of an open file,
 * and creating, resizing and dating a new one.
 */
#include "lib/file.h"

#include "kernel/service.h"
#include "kernel/time.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drive c: on a fresh temporary folder holding a 1000-byte file.
class FileTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::string data;
        for (int i = 0; i < 1000; ++i)
            data += static_cast<char>('0' + i % 10);
        WriteHost("data", data);
        UseMachine("drive.c = c\n");
        CheckHandles();
    }
};

} // namespace

TEST_F(FileTest, ReadStopsAtTheEnd)
{
    TFile file("c:\\data");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_STREQ(file.GetName(), "c:\\data");
    EXPECT_EQ(file.GetSize(), 1000);
    file.SetPosition(950);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 50);
    EXPECT_EQ(file.GetPosition(), 1000);
    EXPECT_EQ(file.Read(buffer, 100), 0);
    EXPECT_EQ(file.IsDiscFile(), 1);
    EXPECT_EQ(file.IsDevice(), 0);
}

TEST_F(FileTest, MissingFileIsClosed)
{
    TFile file("c:\\none");
    EXPECT_FALSE(file.IsOpen());
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.IsDiscFile(), 0);
    uint64_t now = 0;
    ASSERT_TRUE(GetDateTime(now));
    EXPECT_LE((now >> 32) - file.GetTime().GetRawHigh(), 1u);
    TFile copy(file);
    EXPECT_FALSE(copy.IsOpen());
}

TEST_F(FileTest, CopyReadsThroughItsOwnHandle)
{
    TFile file("c:\\data");
    file.SetPosition(10);
    TFile copy(file);
    ASSERT_TRUE(copy.IsOpen());
    char buffer[3];
    ASSERT_EQ(copy.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // The copy has read three bytes by now, yet the original still stands at 10: the two objects
    // do not share a position.
    EXPECT_EQ(file.GetPosition(), 10);
}

TEST_F(FileTest, CreateWriteSizeAndTime)
{
    {
        TFile file("c:\\new.txt", 0);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.WriteText("hello world"), 11);
        file.SetSize(5);
        EXPECT_EQ(file.GetSize(), 5);
        TDateTime time(17269032u + 500000u, 0x10000000u);
        file.SetTime(time);
        TDateTime back = file.GetTime();
        EXPECT_EQ(back.GetRawHigh(), time.GetRawHigh());
        // The raw values are unsigned, so the smaller is subtracted from the larger; the other way
        // round a tiny difference would wrap to a huge number. The stored time may differ slightly
        // from the one set, hence a tolerance in place of equality.
        EXPECT_LE(back.GetRawLow() > time.GetRawLow() ? back.GetRawLow() - time.GetRawLow()
                                                      : time.GetRawLow() - back.GetRawLow(),
                  2386u);
    }
    // The size is taken on the host only after the inner scope has destroyed the TFile, so it is
    // the state left behind by a closed file.
    EXPECT_EQ(fs::file_size(m_base / "c" / "new.txt"), 5u);
    // Opening with 0 as the second argument empties a file that already exists: the 5 bytes
    // checked above are gone.
    TFile again("c:\\new.txt", 0);
    EXPECT_EQ(again.GetSize(), 0);
}
