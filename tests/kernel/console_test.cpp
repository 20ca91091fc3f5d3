#include "kernel/console.h"
#include "kernel/console_output.h"
#include "kernel/runtime_io.h"

#include "terminal_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Case {
    std::string written;
    std::string shown;  // bytes that reach the terminal or pipe
    int column;
    int row;
};

// Each case starts with the model at (0, 0); the cursor the model reports
// afterwards is appended as "|column,row|".
void WriteCases(const std::vector<Case>& cases)
{
    setenv("LANG", "C.UTF-8", 1);
    ReopenConsoleOutput();
    if (isatty(1)) {
        termios modes;
        tcgetattr(1, &modes);
        modes.c_oflag &= ~OPOST; // the bytes as written, without the terminal's CR before LF
        tcsetattr(1, TCSANOW, &modes);
    }
    for (const Case& c : cases) {
        ResetConsoleModel(0, 0);
        WriteThroughConsole(1, c.written.data(), c.written.size());
        int column = -1, row = -1;
        GetConsoleCursor(column, row);
        std::string report = "|" + std::to_string(column) + "," + std::to_string(row) + "|";
        Report(report);
    }
}

std::string Expected(const std::vector<Case>& cases)
{
    std::string out;
    for (const Case& c : cases)
        out += c.shown + "|" + std::to_string(c.column) + "," + std::to_string(c.row) + "|";
    return out;
}

TEST(Console, TerminalOutputFollowsTheModel)
{
    const std::string x80(80, 'x');
    const std::vector<Case> cases = {
        {x80 + "xxxxx", x80 + "\r\nxxxxx", 5, 1},
        {"\xfa", "\xc2\xb7", 1, 0},                      // code page 437 glyph
        {"\xc3\xa9", "\xc3\xa9", 1, 0},                  // UTF-8 within one write stays
        {"\xc3", "\xe2\x94\x9c", 1, 0},                  // a lone lead byte is a glyph
        {"\x1b[1mB\x1b[0m", "\x1b[1mB\x1b[0m", 1, 0},    // control sequences take no room
        {"ab\ncd", "ab\ncd", 4, 1},                       // LF keeps the column
        {"ab\r\n", "ab\r\n", 0, 1},
        {"ab\t", "ab      ", 8, 0},
        {"ab\b", "ab\b", 1, 0},
        {std::string(30, '\n'), std::string(30, '\n'), 0, 23}, // the bottom row scrolls
    };
    ChildResult r = RunInChild(true, [&] { WriteCases(cases); });
    EXPECT_EQ(r.output, Expected(cases));
}

TEST(Console, PipeOutputIsLeftAsItIs)
{
    const std::vector<Case> cases = {
        {"\xfa" + std::string(85, 'x'), "\xfa" + std::string(85, 'x'), 6, 1},
        {"ab\ncd", "ab\ncd", 4, 1},
    };
    ChildResult r = RunInChild(false, [&] { WriteCases(cases); });
    EXPECT_EQ(r.output, Expected(cases));
}

TEST(Console, CursorMovesAreRelative)
{
    ChildResult r = RunInChild(true, [] {
        ReopenConsoleOutput();
        termios modes;
        tcgetattr(1, &modes);
        modes.c_oflag &= ~OPOST;
        tcsetattr(1, TCSANOW, &modes);
        ResetConsoleModel(10, 5);
        SetConsoleCursor(3, 2);
        Report("|");
        SetConsoleCursor(0, 4);
        Report("|");
        SetCursorPosition(200, -3); // clamped to the screen
        int column, row;
        GetCursorPosition(column, row);
        std::string report = "|" + std::to_string(column) + "," + std::to_string(row) + "|";
        Report(report);
        ClearConsole();
        GetConsoleCursor(column, row);
        report = "|" + std::to_string(column) + "," + std::to_string(row) + "|";
        Report(report);
        WriteConsoleString("hi");
        WriteConsoleChar('!');
    });
    EXPECT_EQ(r.output, "\x1b[3A\r\x1b[3C|\x1b[2B\r|\x1b[4A\r\x1b[79C|79,0|\x1b[H\x1b[2J|0,0|hi!");
}

TEST(Console, LineFeedKeepsTheColumnWhenTheTerminalAddsCr)
{
    ChildResult r = RunInChild(true, [] {
        ReopenConsoleOutput();
        WriteThroughConsole(1, "ab\ncd", 5);
    });
    // The terminal turns the LF into CR LF; the console moves back to column 2.
    EXPECT_EQ(r.output, "ab\r\n\x1b[2Ccd");
}

TEST(Console, OtherFilesDoNotMoveTheModel)
{
    ChildResult r = RunInChild(false, [] {
        ReopenConsoleOutput();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        WriteThroughConsole(fds[1], "abc", 3);
        int column = -1, row = -1;
        GetConsoleCursor(column, row);
        char got[8] = {};
        if (read(fds[0], got, 3) != 3)
            return;
        std::string report = std::string(got) + "|" + std::to_string(column) + "," + std::to_string(row) + "|"
                             + (IsConsoleDescriptor(1) ? "console" : "other") + (IsConsoleDescriptor(fds[1]) ? "console" : "other");
        Report(report);
    });
    EXPECT_EQ(r.output, "abc|0,0|consoleother");
}

TEST(Console, KnowsWhenStandardDescriptorsChange)
{
    ChildResult r = RunInChild(false, [] {
        ReopenConsoleOutput();
        std::string report;
        auto note = [&report] { report += IsConsoleDescriptor(1) ? "c" : "o"; };
        note();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        int saved = RtDup(1);
        RtDup2(fds[1], 1); // 1 is the pipe now
        note();
        RtDup2(saved, 1);
        note();
        RtClose(1); // closed, then taken by the next descriptor made
        note();
        RtDup(fds[1]);
        note();
        RtDup2(saved, 1);
        note();
        Report(report);
    });
    EXPECT_EQ(r.output, "cocooc");
}

} // namespace

namespace {

TEST(Console, OneConsole)
{
    EXPECT_TRUE(SwitchConsole(0x3B));
    EXPECT_FALSE(SwitchConsole(0x44));
}

} // namespace
