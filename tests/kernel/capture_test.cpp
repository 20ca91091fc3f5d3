/*
 * Checks that started captures put the fixture's traffic into files on the machine's drive. SetUp
 * maps drive c to a temporary folder, Create opens a file there through the kernel, and ReadHost
 * later reads the same file from the host side. Hex makes the binary content comparable as text.
 */
#include "kernel/capture.h"

#include "kernel/files.h"
#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CaptureTest : public HardwareMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c");
        UseFixture("[capture]\ncan = 0102\ncan = 03\nlon = AA\nnet = 00112233\n",
                   "drive.c = c\nclock = 2024-01-31 12:00:00\n");
        CheckHandles();
    }

    uint16_t Create(const char* path)
    {
        uint16_t file = 0;
        EXPECT_TRUE(CreateFile(path, 0, file));
        return file;
    }
};

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Unsigned, since a signed byte such as 0xD4 would shift to a negative index.
    for (unsigned char c : bytes)
        text += std::string{kDigits[c >> 4], kDigits[c & 15]};
    return text;
}

TEST_F(CaptureTest, FixtureTrafficGoesIntoTheFile)
{
    uint16_t can = Create("c:\\can.raw");
    uint16_t net = Create("c:\\net.cap");
    EXPECT_TRUE(StartCanCapture(can));
    EXPECT_TRUE(StartNetCapture(net));
    EXPECT_TRUE(StartCanCapture(can)); // stops the running capture and starts again where the file stands
    EXPECT_TRUE(StopCanCapture());
    // Stopping a capture that is no longer running succeeds too.
    EXPECT_TRUE(StopCanCapture());
    EXPECT_TRUE(StopNetCapture());
    CloseFile(can);
    CloseFile(net);
    EXPECT_EQ(Hex(ReadHost("can.raw")), "010203");
    // The pcap header, then one record stamped with the calendar time.
    std::string pcap = Hex(ReadHost("net.cap"));
    EXPECT_EQ(pcap.substr(0, 48), "D4C3B2A1020004000000000000000000FFFF000001000000");
    // Skips the 24-byte file header and the four bytes of seconds, leaving microseconds, both
    // lengths of 4 and the data.
    EXPECT_EQ(pcap.substr(56), "00000000040000000400000000112233");
}

TEST_F(CaptureTest, BadHandleFails)
{
    EXPECT_FALSE(StartLonCapture(0));
    EXPECT_TRUE(StopLonCapture());
}

} // namespace
