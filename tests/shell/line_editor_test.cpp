/*
 * Runs the line editor on prepared key bytes and checks the line it returns, the cursor it leaves
 * and the history it keeps. The fixture's Edit feeds the keys to the keyboard, sets the start of
 * the line in the console model and runs a new TLineEditor on the shared m_history. Descriptors 0
 * and 1 point to files meanwhile, so keyboard and console are reopened after the descriptors
 * change.
 */
#include "shell/line_editor.h"

#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "shell/history.h"
#include "tests/common/temp_machine.h"
#include "tests/shell/descriptor_redirect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Key names used in the cases; "<esc>" is the Esc key itself.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kInsert = "\x1b[2~", kDelete = "\x1b[3~";
const std::string kF1 = "\x1bOP", kF3 = "\x1bOR", kBackspace = "\x7f", kEsc = "<esc>";

// Runs the editor on an input that has ended after `keys` (descriptor 0 an
// empty file), with descriptor 1 a file of the temporary drive (the console
// model still follows it).
class LineEditorTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c");
        UseMachine("drive.c = c\n");
        // The path lies on drive c, so the machine must be set up before this.
        m_output = std::make_unique<TDescriptorRedirect>(1, "c:\\console.txt", RtWriteOnly | RtCreate | RtTruncate);
        ReopenConsoleOutput();
    }

    void TearDown() override
    {
        // Both redirections end before the reopening, so that console and keyboard find the
        // original descriptors again. The base class comes last, when the files on its drive are
        // no longer in use.
        m_input.reset();
        m_output.reset();
        ReopenConsoleOutput();
        ReopenKeyboardInput();
        TempMachine::TearDown();
    }

    // Returns the editor's result and puts the text in line. The size includes the closing NUL and
    // must not exceed the 300 bytes of the buffer. The history is not cleared here, so calls in a
    // row build on each other.
    int Edit(const std::string& keys, std::string& line, int size = 256, int column = 0, int row = 0)
    {
        // The old redirection must end first. A plain assignment would create the new one while
        // the old is still active, and the end of the old one would then put descriptor 0 back
        // under it.
        m_input.reset();
        m_input = std::make_unique<TDescriptorRedirect>(0, "c:\\empty.txt", RtReadOnly | RtCreate);
        ReopenKeyboardInput();
        for (size_t at = 0; at < keys.size();) {
            // "ABC<esc>" is fed in two steps: the part "ABC" up to the marker, then the Esc byte;
            // at is then 3 + 5 = 8, the end of the keys.
            size_t esc = keys.find(kEsc, at);
            std::string part = keys.substr(at, esc == std::string::npos ? std::string::npos : esc - at);
            FeedKeyboardBytes(reinterpret_cast<const uint8_t*>(part.data()), part.size(), true);
            if (esc == std::string::npos)
                break;
            // The other special keys start with the same byte 0x1b. It goes in by a call of its
            // own, with false as the last argument, to count as the Esc key and not as the start
            // of a sequence.
            FeedKeyboardBytes(reinterpret_cast<const uint8_t*>("\x1b"), 1, false);
            at = esc + kEsc.size();
        }
        ResetConsoleModel(column, row);
        TKeyboardDevice keyboard;
        TLineEditor editor(keyboard, m_history);
        char buffer[300];
        int result = editor.Edit(buffer, size);
        // The buffer is read up to its NUL even when the result is -1.
        line = buffer;
        return result;
    }

    TStringList m_history;
    std::unique_ptr<TDescriptorRedirect> m_output;
    std::unique_ptr<TDescriptorRedirect> m_input;
};

TEST_F(LineEditorTest, EditingKeys)
{
    struct Case {
        std::string keys;
        int result;
        const char* line;
    };
    // The result is 1 for Enter, 0 for Esc and -1 when the input ends before a key came. F1 and F3
    // copy from the newest history line, one character or the rest. F1 drops what stands right of
    // the cursor: "ABCDEF", Home, F1 leaves "E". Right moves inside the line and copies like F1
    // only at its end, so "EC" with two Rights becomes "ECHO". A further Up at the oldest line
    // stays there.
    const Case cases[] = {
        {"ABC\r", 1, "ABC"},
        {"\r", 1, ""},
        {"ABC" + kEsc, 0, "ABC"},
        {"", -1, ""},
        {"AB", 1, "AB"}, // the input ended without Enter
        {"%.-pr/?\r", 1, "%.-pr/?"},
        {"A\tB\x01\r", 1, "AB"},
        {"ABC" + kHome + "X\r", 1, "XABC"},
        {"ABC" + kHome + kInsert + "X\r", 1, "XBC"},
        {"ABCD" + kLeft + kLeft + kBackspace + "\r", 1, "ACD"},
        {"ABC" + kBackspace + kBackspace + "\r", 1, "A"},
        {kBackspace + "A" + kHome + kBackspace + "\r", 1, "A"},
        {"ABCD" + kHome + kDelete + "\r", 1, "BCD"},
        {"AB" + kDelete + "\r", 1, "AB"},
        {"ABC" + kHome + kEnd + "Z\r", 1, "ABCZ"},
        {"ABC" + kHome + kRight + "Z\r", 1, "AZBC"},
        {"A" + kDown + "\r", 1, "A"},
        {kF3 + "\r", 1, "ECHO ONE"},
        {kF1 + kF1 + kF1 + "\r", 1, "ECH"},
        {"EC" + kRight + kRight + "\r", 1, "ECHO"},
        {"ABCDEF" + kHome + kF1 + "\r", 1, "E"},
        {kUp + "\r", 1, "ECHO ONE"},
        {kUp + kUp + "\r", 1, "DIR /W"},
        {kUp + kUp + kUp + kUp + "\r", 1, "DIR /W"},
        {kUp + kUp + kDown + "\r", 1, "ECHO ONE"},
        {kUp + kUp + kF3 + "\r", 1, "DIR /W"},
        {kUp + kBackspace + "X\r", 1, "ECHO ONX"},
    };
    for (const Case& c : cases) {
        // Enter adds the line to the history, so it is filled anew for each case. The line added
        // last is the first that Up brings.
        m_history.Clear();
        m_history.AddFirst(TString("DIR /W"));
        m_history.AddFirst(TString("ECHO ONE"));
        std::string line;
        EXPECT_EQ(Edit(c.keys, line), c.result) << c.keys;
        if (c.result >= 0) {
            EXPECT_EQ(line, c.line) << c.keys;
        }
    }
}

// A UTF-8 sequence is one character: echoed in one write, moved over,
// removed and copied whole; a byte that starts no sequence stays one.
TEST_F(LineEditorTest, Utf8Characters)
{
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", u = "\xc3\xbc";
    struct Case {
        std::string keys;
        std::string line;
        int column; // of the cursor after the keys (no Enter)
    };
    // The column counts characters, not bytes: the first case has 2 + 3 + 2 = 7 bytes but ends in
    // column 3. In overwrite mode one character replaces one character, so the two bytes of e take
    // the place of "a" alone. The bytes of a sequence that is cut off count one column each.
    const Case cases[] = {
        {e + euro + u, e + euro + u, 3},
        {"a" + e + "b" + kLeft + kLeft + "X", "aX" + e + "b", 2},
        {"a" + e + kBackspace, "a", 1},
        {e + "x" + kHome + kDelete, "x", 0},
        {e + "x" + kHome + kRight + kBackspace, "x", 0},
        {"ab" + kHome + kInsert + e, e + "b", 1},
        {e + "b" + kHome + kInsert + "a", "ab", 1},
        {"\xe9x", "\xe9x", 2},                  // ISO 8859-1 byte: a character of its own
        {"\xc3" + kLeft, "\xc3", 0},            // a lead byte the next key cuts off
        {"\xe2\x82x", "\xe2\x82x", 3},
        {kF1 + kF1, "\xc3\x89" "C", 2},              // the template's characters
        {"X" + kF1, "XC", 2},
    };
    for (const Case& c : cases) {
        m_history.Clear();
        m_history.AddFirst(TString("\xc3\x89" "CHO"));
        std::string line;
        // Esc ends the edit with the cursor where the keys left it; Enter would write a line break
        // and move it.
        EXPECT_EQ(Edit(c.keys + kEsc, line), 0) << c.keys;
        EXPECT_EQ(line, c.line) << c.keys;
        int column = -1, row = -1;
        ASSERT_TRUE(GetConsoleCursor(column, row));
        EXPECT_EQ(column, c.column) << c.keys;
    }
    std::string line;
    // Size 4 leaves 3 bytes for text. After "ab" one is free, and a character of two bytes is left
    // out whole instead of being split.
    EXPECT_EQ(Edit("ab" + e + "\r", line, 4), 1); // no room for both bytes
    EXPECT_EQ(line, "ab");
}

TEST_F(LineEditorTest, Utf8CharacterIsEchoedWhole)
{
    std::string line;
    int result = Edit("\xc3\xa9\xe2\x82\xac" + kBackspace + "\r", line);
    m_output.reset(); // descriptor 1 back, for the test's own messages
    EXPECT_EQ(result, 1);
    EXPECT_EQ(line, "\xc3\xa9");
    // The console sees each character in one write; Backspace goes back one
    // column and blanks one.
    EXPECT_EQ(ReadHost("console.txt"), "\xc3\xa9\xe2\x82\xac\b \b\r\n");
}

// With size 8 the line takes 7 characters and the NUL. Further keys are ignored, not kept for
// later: after "ABCDEFGHI" Backspace removes the G, and Z takes its place.
TEST_F(LineEditorTest, FullLine)
{
    std::string line;
    EXPECT_EQ(Edit("ABCDEFGHIJ\r", line, 8), 1);
    EXPECT_EQ(line, "ABCDEFG");
    EXPECT_EQ(Edit("ABCDEFGHI" + kBackspace + "Z\r", line, 8), 1);
    EXPECT_EQ(line, "ABCDEFZ");
}

// Empty lines and lines left with Esc are not stored. The second ABC moves to the front instead of
// being stored twice, so two lines remain.
TEST_F(LineEditorTest, EnterUpdatesHistory)
{
    std::string line;
    Edit("ABC\r", line);
    Edit("XYZ\r", line);
    Edit("\r", line);
    Edit("ABC\r", line);
    Edit("ESC" + kEsc, line);
    ASSERT_EQ(m_history.GetCount(), 2);
    EXPECT_STREQ(m_history.Get(0).GetData(), "ABC");
    EXPECT_STREQ(m_history.Get(1).GetData(), "XYZ");
}

// The line start follows the console only when it really scrolled: on the
// bottom row (row 24 of the 25 the console has without a terminal).
TEST_F(LineEditorTest, WrappedLineKeepsItsStart)
{
    struct Case {
        int column, row;
        std::string keys;
        int cursorColumn, cursorRow;
    };
    const std::string ten = "0123456789";
    // A row has 80 columns, so ten characters from column 75 end in column 5 of the next row. From
    // row 24 this scrolls the screen by one and the start moves to row 23; from row 5 it stays.
    // Eighty characters from column 0 scroll too, as the cursor wraps as soon as the last column
    // is filled. Six Lefts from position 85 give 79, back on the first row.
    const Case cases[] = {
        {75, 5, ten + kHome + kEsc, 75, 5},
        {75, 24, ten + kHome + kEsc, 75, 23},
        {0, 24, std::string(80, 'x') + kHome + kEsc, 0, 23},
        {0, 5, std::string(80, 'x') + kHome + kEsc, 0, 5},
        {75, 5, ten + kLeft + kLeft + kLeft + kLeft + kLeft + kLeft + kEsc, 79, 5},
        {75, 24, ten + kHome + kEnd + kEsc, 5, 24},
        {75, 24, ten + kHome + "Y" + kEsc, 76, 23},
    };
    for (const Case& c : cases) {
        std::string line;
        EXPECT_EQ(Edit(c.keys, line, 256, c.column, c.row), 0);
        int column = -1, row = -1;
        ASSERT_TRUE(GetConsoleCursor(column, row));
        EXPECT_EQ(column, c.cursorColumn) << c.column << "," << c.row << " " << c.keys.size();
        EXPECT_EQ(row, c.cursorRow) << c.column << "," << c.row << " " << c.keys.size();
    }
}

TEST(History, RememberLine)
{
    TStringList history;
    RememberLine(history, "");
    EXPECT_EQ(history.GetCount(), 0);
    // The newest line is at index 0, so index i holds 99 - i. The count must end at the limit.
    for (int i = 0; i < 100; ++i)
        RememberLine(history, std::to_string(i).c_str());
    ASSERT_EQ(history.GetCount(), kHistoryLines);
    EXPECT_STREQ(history.Get(0).GetData(), "99");
    EXPECT_STREQ(history.Get(98).GetData(), "1");
    // A line that is already there moves to the front, and the former newest follows at index 1.
    RememberLine(history, "50");
    EXPECT_EQ(history.GetCount(), kHistoryLines);
    EXPECT_STREQ(history.Get(0).GetData(), "50");
    EXPECT_STREQ(history.Get(1).GetData(), "99");
}

} // namespace
