/*
 * Tests the keyboard from the inside and the outside. The queue and map tests call the functions
 * directly in this process, while the terminal and pipe tests run a child with its own input, send
 * it bytes and compare what it prints. The child tests also check that the terminal is back in its
 * normal line mode afterwards, also when a signal ends the child.
 */
#include "kernel/keyboard.h"
#include "kernel/keyboard_map.h"
#include "kernel/keyboard_handover.h"

#include "kernel/waits.h"
#include "key_names.h"
#include "terminal_child.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

namespace {

std::string DrainQueue()
{
    std::string out;
    uint16_t code, shift;
    uint8_t vk, scan;
    // The limit keeps a queue that never empties from hanging the test.
    for (int i = 0; i < 100 && ReadKeyEvent(code, shift, vk, scan); ++i)
        out += (out.empty() ? "" : " ") + DescribeKey(code, vk);
    return out;
}

// Each test starts with a fresh keyboard and an empty queue.
class KeyboardQueue : public ::testing::Test {
protected:
    // The queue outlives a single test, so leftovers of an earlier one would otherwise be read as
    // this one's keys.
    void SetUp() override
    {
        ReopenKeyboardInput();
        FlushKeyboard();
    }
};

TEST_F(KeyboardQueue, QueueOperations)
{
    uint16_t code = 0, shift = 0;
    uint8_t vk = 0, scan = 0;
    ASSERT_TRUE(PutKeyEvent(0x8041, 1, 0x41, 0x1E));
    ASSERT_TRUE(PutKeyEvent(0x0061, 0, Vk::Character, 0));
    // Peek leaves the event in the queue, so the Read below gets the same one.
    ASSERT_TRUE(PeekKeyEvent(code, shift, vk, scan));
    EXPECT_EQ(code, 0x8041);
    ASSERT_TRUE(ReadKeyEvent(code, shift, vk, scan));
    EXPECT_EQ(shift, 1);
    EXPECT_EQ(scan, 0x1E);
    uint16_t key = 0;
    ASSERT_TRUE(WaitForKey(key)); // a queued key press is taken at once
    EXPECT_EQ(key, 'a');
    ASSERT_TRUE(PutKeyEvent('z', 0, Vk::Character, 0));
    ASSERT_TRUE(FlushKeyboard());
    EXPECT_EQ(DrainQueue(), "");
    EXPECT_FALSE(IsRealKeyEvent(0x8041, 0x41));
    for (uint8_t modifier : {0x10, 0x11, 0x12, 0x14, 0x5B, 0x5C, 0xA0, 0xA5})
        EXPECT_FALSE(IsRealKeyEvent(0, modifier)) << static_cast<int>(modifier);
    EXPECT_TRUE(IsRealKeyEvent('[', Vk::Character));
}

TEST(KeyboardMaps, OneMap)
{
    // The buffer starts full of x, so the comparison passes only if the terminating zero is
    // written too.
    char name[12] = "xxxxxxxxxxx";
    ASSERT_TRUE(GetKeyboardMap(name, sizeof name));
    EXPECT_STREQ(name, "us");
    // Two bytes hold one character and the zero; a size of 0 has no room even for the zero and
    // fails.
    ASSERT_TRUE(GetKeyboardMap(name, 2));
    EXPECT_STREQ(name, "u");
    EXPECT_FALSE(GetKeyboardMap(name, 0));
    EXPECT_TRUE(SetKeyboardMap("us"));
    for (const char* other : {"xx", "us ", "", "de"})
        EXPECT_FALSE(SetKeyboardMap(other)) << other;
    EXPECT_FALSE(SetKeyboardMap(nullptr));
}

// The child reads keys through a wait and prints one word per key; 'q' ends it.
void EchoKeys()
{
    ReopenKeyboardInput();
    uint16_t wait = 0;
    CreateWait(wait);
    AddKeyboardToWait(wait, 1);
    for (int i = 0; i < 100; ++i) {
        uintptr_t id = 0;
        if (!WaitForever(wait, id))
            break;
        uint16_t code, shift;
        uint8_t vk, scan;
        // One wake may stand for several keys, so the queue is emptied before the next wait.
        while (ReadKeyEvent(code, shift, vk, scan)) {
            if (vk == Vk::Character && code == 'q')
                return;
            // The signal arrives in the middle of reading keys, which lets the caller check that
            // the terminal modes are restored on that way out as well.
            if (vk == Vk::Character && code == 't')
                raise(SIGTERM);
            Report(DescribeKey(code, vk) + "\n");
        }
        // The end is checked only after the queue is empty, so keys that came before it are still
        // printed.
        if (KeyboardAtEnd()) {
            Report("END\n");
            return;
        }
    }
}

std::string WithoutCr(std::string s)
{
    // The terminal's output processing sends a newline as CR and LF; without the CR the text
    // compares like that of a pipe.
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

TEST(KeyboardTerminal, RealSequencesThroughAPseudoTerminal)
{
    // Esc and % are separate pieces because the pause between them makes Esc a key of its own.
    // Sent together they would be read as Alt and a key, which gives nothing.
    ChildResult r = RunInChild(true, EchoKeys,
                               {"\x1b[A", "\x1b", "%", "\x1bOP", "\x1b[3~", "ab", "\r", "\x1b[1;2D", "q"});
    EXPECT_EQ(WithoutCr(r.output), "Up\nEsc\n'%'\nF1\nDel\n'a'\n'b'\nEnter\nLeft\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.canonicalAfter);
}

TEST(KeyboardTerminal, ModesComeBackOnTerminateAndForChildren)
{
    ChildResult killed = RunInChild(true, EchoKeys, {"x", "t"});
    EXPECT_EQ(killed.exitCode, 128 + SIGTERM);
    EXPECT_TRUE(killed.canonicalAfter);

    ChildResult child = RunInChild(true, [] {
        ReopenKeyboardInput();
        std::atomic<bool> sawRaw{false};
        // The main thread is blocked in WaitForKey while the modes are raw, so a second thread has
        // to look at them. It gives up after 500 tries of 10 ms, about five seconds.
        std::thread watcher([&] {
            for (int i = 0; i < 500 && !sawRaw; ++i) {
                termios modes;
                tcgetattr(0, &modes);
                sawRaw = !(modes.c_lflag & ICANON) && !(modes.c_lflag & ECHO);
                if (!sawRaw)
                    usleep(10000);
            }
        });
        uint16_t key = 0;
        WaitForKey(key);
        // The join makes sure the result is final before it goes into the report.
        watcher.join();
        termios modes;
        tcgetattr(0, &modes);
        std::string report = std::string(sawRaw ? "raw while awaited, " : "never raw, ")
                             + ((modes.c_lflag & ICANON) ? "cooked after\n" : "raw after\n");
        Report(report);
    }, {"k"});
    EXPECT_EQ(WithoutCr(child.output), "raw while awaited, cooked after\n");
}

TEST(KeyboardPipe, NoReadAheadAndTheEndIsReported)
{
    ChildResult r = RunInChild(false, [] {
        ReopenKeyboardInput();
        std::string seen;
        for (int i = 0; i < 3; ++i) {
            uint16_t key = 0;
            if (WaitForKey(key))
                seen += (key == '\r' ? std::string("Enter") : DescribeKey(key, Vk::Character)) + " ";
            // The flush falls between 'a' and 'b', so a flush that discarded pipe input would lose
            // the 'b'.
            if (i == 0)
                FlushKeyboard(); // takes nothing from a pipe: that is input still to come
        }
        // Enter was taken from the CR alone and its LF is still in the pipe. The true result tells
        // the next reader to drop that LF.
        bool dropLf = PrepareInputRead(0);
        char rest[64];
        // Reading the descriptor directly shows that nothing was read ahead: "\nrest" is all still
        // there.
        ssize_t n = read(0, rest, sizeof rest);
        seen += std::string(dropLf ? "lf:" : "nolf:") + std::string(rest, n > 0 ? static_cast<size_t>(n) : 0);
        uint16_t key = 0;
        // This wait runs into the end of the pipe and fails, and only then is KeyboardAtEnd asked.
        seen += WaitForKey(key) ? "more" : "|failed";
        seen += KeyboardAtEnd() ? "|end" : "|open";
        Report(seen);
    }, {"ab\r\nrest"});
    EXPECT_EQ(r.output, "'a' 'b' Enter lf:\nrest|failed|end");
}

} // namespace
