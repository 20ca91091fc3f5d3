/*
 * Checks when bytes written to a redirected descriptor 1 show up in the file: after a console
 * call, after a read from another file, and after the redirection ends. The fixture redirects in
 * SetUp, and the tests call Restore before their closing checks, so that failure messages do not
 * land in the file.
 */
#include "kernel/runtime_io.h"

#include "kernel/console.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Descriptor 1 redirected to c:\out.txt the way the shell does it; the test
// body runs between the redirection and the restore.
class RuntimeOutput : public TempMachine {
protected:
    void SetUp() override
    {
        WriteHost("out.txt", "");
        UseMachine("drive.c = c\n");
        m_saved = RtDup(1);
        ASSERT_GE(m_saved, 0);
        m_file = RtOpen("c:\\out.txt", RtWriteOnly | RtTruncate);
        ASSERT_GE(m_file, 0);
        ASSERT_EQ(RtDup2(m_file, 1), 1);
    }

    void TearDown() override
    {
        // Also covers a test that an assertion ended before its own Restore.
        Restore();
        TempMachine::TearDown();
    }

    void Restore()
    {
        if (m_saved >= 0) {
            RtDup2(m_saved, 1);
            RtClose(m_saved);
            RtClose(m_file);
            // Marks the redirection as undone, so the second call from TearDown neither restores
            // nor closes again.
            m_saved = -1;
        }
    }

    static void Out(int fd, const std::string& text) { RtWrite(fd, text.data(), text.size()); }

    int m_saved = -1;
    int m_file = -1;
};

} // namespace

TEST_F(RuntimeOutput, RedirectedOutputArrivesInOrderWithOtherWrites)
{
    Out(1, "a");
    Out(1, "b");
    Out(m_file, "-"); // the same file through another descriptor
    Out(1, "c");
    int column = 0;
    int row = 0;
    GetConsoleCursor(column, row); // a console service
    // Taken while still redirected, because Restore could itself bring out text that was waiting.
    std::string afterConsole = ReadHost("out.txt");
    Out(1, "d");
    Restore();
    EXPECT_EQ(afterConsole, "ab-c");
    EXPECT_EQ(ReadHost("out.txt"), "ab-cd");
}

TEST_F(RuntimeOutput, LargeOutputIsWrittenWhole)
{
    std::string line(1000, 'x');
    line += "\r\n";
    for (int i = 0; i < 300; ++i)
        Out(1, line);
    Restore();
    // 300 lines of 1002 bytes, 300600 in all.
    EXPECT_EQ(ReadHost("out.txt").size(), 300 * line.size());
}

TEST_F(RuntimeOutput, ReadingInputWritesWhatWaits)
{
    WriteHost("in.txt", "x");
    int input = RtOpen("c:\\in.txt", RtReadOnly);
    ASSERT_GE(input, 0);
    Out(1, "prompt");
    char c = 0;
    EXPECT_EQ(RtRead(input, &c, 1), 1);
    // The prompt must be in the file already, before Restore has run.
    std::string seen = ReadHost("out.txt");
    RtClose(input);
    Restore();
    EXPECT_EQ(seen, "prompt");
}
