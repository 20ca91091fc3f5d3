/*
 * Exercises the descriptor calls on a drive C that is really a temporary host directory. The tests
 * prepare and inspect files from the host side and open them by drive path, so both views have to
 * agree. They cover open flags, shared positions, refused paths, a redirected descriptor 1, and
 * line input after single key reads.
 */
#include "kernel/runtime_io.h"

#include "kernel/keyboard.h"
#include "terminal_child.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class RuntimeIo : public TempMachine {
protected:
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "sub");
        UseMachine("drive.c = c\n");
    }
    void WriteFile(int fd, const std::string& text)
    {
        // ASSERT macros need a function returning void, and a failure here leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(RtWrite(fd, text.data(), text.size()), static_cast<long>(text.size()));
    }
};

TEST_F(RuntimeIo, OpenFlagsTable)
{
    struct Case {
        int flags;
        const char* written;
        const char* contents; // after "old" was there
    };
    // Without truncate or append, writing starts at position 0 and keeps the rest: N over old
    // gives Nld.
    const Case cases[] = {
        {RtWriteOnly | RtCreate | RtTruncate, "new", "new"},
        {RtWriteOnly | RtAppend, "+", "old+"},
        {RtWriteOnly, "N", "Nld"},
        {RtReadWrite | RtTruncate, "x", "x"},
    };
    for (const Case& c : cases) {
        WriteHost("sub/f.txt", "old");
        int fd = RtOpen("c:\\sub\\f.txt", c.flags);
        ASSERT_GE(fd, 0) << c.flags;
        WriteFile(fd, c.written);
        EXPECT_EQ(RtClose(fd), 0);
        EXPECT_EQ(ReadHost("sub/f.txt"), c.contents) << c.flags;
    }
}

TEST_F(RuntimeIo, ReadDupAndFailures)
{
    WriteHost("data.bin", "hello");
    int fd = RtOpen("C:/DATA.BIN", RtReadOnly); // case-insensitive lookup
    ASSERT_GE(fd, 0);
    char buffer[8] = {};
    // Takes "he" and leaves three bytes for the copy to read.
    EXPECT_EQ(RtRead(fd, buffer, 2), 2);
    int copy = RtDup(fd);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(RtRead(copy, buffer, sizeof buffer), 3); // the copy shares the position
    EXPECT_EQ(std::string(buffer, 3), "llo");
    // The end of the file is 0, distinct from the -1 of a failed read.
    EXPECT_EQ(RtRead(copy, buffer, sizeof buffer), 0);
    EXPECT_FALSE(RtIsTerminal(fd));
    RtClose(copy);
    RtClose(fd);

    EXPECT_EQ(RtOpen("c:\\missing.txt", RtReadOnly), -1);
    EXPECT_EQ(RtOpen("c:\\..\\..\\machine", RtReadOnly), -1); // never above the drive root
    EXPECT_EQ(RtOpen(nullptr, RtReadOnly), -1);
    // A link that leads out of the drive is not followed, neither to read nor to create.
    fs::create_symlink(m_base / "machine", m_base / "c" / "out");
    // The target does not exist yet, so following this link with the create flag would make a file
    // outside the drive; the exists check below looks for it.
    fs::create_symlink(m_base / "made.txt", m_base / "c" / "dangling");
    EXPECT_EQ(RtOpen("c:\\out", RtReadOnly), -1);
    EXPECT_EQ(RtOpen("c:\\dangling", RtWriteOnly | RtCreate), -1);
    EXPECT_FALSE(fs::exists(m_base / "made.txt"));
    // A read-only file is never emptied or written by a redirection, even by root.
    WriteHost("locked.txt", "keep");
    // Root passes the host's own permission check, so the refusal has to come from looking at the
    // file's mode.
    fs::permissions(m_base / "c" / "locked.txt", fs::perms::owner_read);
    EXPECT_EQ(RtOpen("c:\\locked.txt", RtWriteOnly | RtCreate | RtTruncate), -1);
    EXPECT_EQ(RtOpen("c:\\locked.txt", RtWriteOnly | RtCreate | RtAppend), -1);
    EXPECT_EQ(ReadHost("locked.txt"), "keep");
    EXPECT_EQ(RtRead(-1, buffer, 1), -1);
    EXPECT_EQ(RtWrite(-1, "x", 1), -1);
}

TEST_F(RuntimeIo, FormattedOutputThroughARedirectedDescriptor)
{
    int file = RtOpen("c:\\out.txt", RtWriteOnly | RtCreate | RtTruncate);
    ASSERT_GE(file, 0);
    // Keeps the real output reachable; without this copy descriptor 1 could not be put back after
    // RtDup2 replaces it.
    int saved = RtDup(1);
    ASSERT_EQ(RtDup2(file, 1), 1);
    RtPrintf("%s=%d;", "n", 42);
    std::string big(3000, 'b'); // beyond the formatting buffer on the stack
    EXPECT_EQ(RtPrintf("%s", big.c_str()), 3000);
    RtDup2(saved, 1);
    RtClose(saved);
    // Descriptor 1 is restored, but file is still open and carries on at the position the
    // redirected output reached.
    RtFdPrintf(file, "[%c]", 'z');
    RtClose(file);
    EXPECT_EQ(ReadHost("out.txt"), "n=42;" + big + "[z]");
}

TEST(RuntimeIoInput, LineReadAfterEnterDropsTheLineFeed)
{
    // Runs in a child process because it needs its own standard input. The three key reads use up
    // a, b and the CR, which leaves the LF in front of "rest"; the line read must drop it or it
    // would see an empty line first.
    ChildResult r = RunInChild(false, [] {
        ReopenKeyboardInput();
        uint16_t key;
        for (int i = 0; i < 3; ++i)
            WaitForKey(key); // 'a', 'b', Enter (the CR)
        char line[32] = {};
        long n = RtRead(0, line, sizeof line - 1);
        // A negative precision counts as none given, so a failed read is clamped to 0 characters.
        RtPrintf("[%.*s]", static_cast<int>(n > 0 ? n : 0), line);
    }, {"ab\r\nrest\n"});
    EXPECT_EQ(r.output, "[rest\n]");
}

} // namespace
