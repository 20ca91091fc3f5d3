#include "kernel/console.h"
#include "kernel/console_output.h"
#include "kernel/runtime_io.h"

#include "terminal_child.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <cstdlib>
#include <string>

namespace {

struct Case {
    std::string written;
    std::string shown;  // bytes that reach the terminal or pipe
    int column;
    int row;
};

// Descriptor 1 as the console; on a terminal its bytes as written, without
// the terminal's CR before LF.
void OpenConsoleAsWritten()
{
    ReopenConsoleOutput();
    if (isatty(1)) {
        termios modes;
        tcgetattr(1, &modes);
        modes.c_oflag &= ~OPOST;
        tcsetattr(1, TCSANOW, &modes);
    }
}

// The model's cursor as "|column,row|".
std::string CursorText()
{
    int column = -1, row = -1;
    GetConsoleCursor(column, row);
    return "|" + std::to_string(column) + "," + std::to_string(row) + "|";
}

// Each case starts with the model at (0, 0); the cursor the model reports
// afterwards is appended as "|column,row|".
void WriteCases(const std::vector<Case>& cases)
{
    setenv("LANG", "C.UTF-8", 1);
    OpenConsoleAsWritten();
    for (const Case& c : cases) {
        ResetConsoleModel(0, 0);
        WriteThroughConsole(1, c.written.data(), c.written.size());
        Report(CursorText());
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
        {"ab\ncd", "ab\r\ncd", 2, 1},                     // LF starts the line
        {"ab\r\n", "ab\r\n", 0, 1},
        {"\n\n", "\n\n", 0, 2},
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
        OpenConsoleAsWritten();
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
        Report(CursorText());
        WriteConsoleString("hi");
        WriteConsoleChar('!');
    });
    EXPECT_EQ(r.output, "\x1b[3A\r\x1b[3C|\x1b[2B\r|\x1b[4A\r\x1b[79C|79,0|\x1b[H\x1b[2J|0,0|hi!");
}

TEST(Console, LineFeedIsLeftToTheTerminalThatAddsCr)
{
    ChildResult r = RunInChild(true, [] {
        ReopenConsoleOutput();
        WriteThroughConsole(1, "ab\ncd", 5);
    });
    EXPECT_EQ(r.output, "ab\r\ncd");
}

// Rows wrap at the terminal's width below 80 columns, at 80 above; a change
// of the window counts at the next write.
TEST(Console, NarrowTerminalsWrapAtTheirWidth)
{
    ChildResult r = RunInChild(true, [] {
        OpenConsoleAsWritten();
        for (int width : {60, 120, 30}) {
            winsize ws{};
            ws.ws_row = 24;
            ws.ws_col = static_cast<unsigned short>(width);
            ioctl(1, TIOCSWINSZ, &ws);
            ResetConsoleModel(0, 0);
            WriteThroughConsole(1, std::string(65, 'x').data(), 65);
            int columns = 0;
            GetConsoleWidth(columns);
            Report(std::to_string(columns) + CursorText());
        }
    });
    auto repeat = [](int n) { return std::string(static_cast<size_t>(n), 'x'); };
    EXPECT_EQ(r.output, repeat(60) + "\r\n" + repeat(5) + "60|5,1|" + repeat(65) + "80|65,0|" + repeat(30)
                            + "\r\n" + repeat(30) + "\r\n" + repeat(5) + "30|5,2|");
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
