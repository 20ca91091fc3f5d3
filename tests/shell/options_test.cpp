/*
 * Checks how TCommand takes the command line apart: one option by ScanOption, the options before
 * the first plain token by ScanLeadingOptions, and the whole text by ParseArguments. All three
 * hand an option to the virtual OnOption, whose return value decides whether it is consumed, kept
 * as an argument or an error. The test commands override it to record the calls or to set flags
 * through SetFlagOption and SetFlagOptions. A last part checks the number format of
 * WriteGroupedNumber.
 */
#include "shell/command.h"

#include "tests/common/temp_machine.h"
#include "tests/shell/descriptor_redirect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every option it is given; letters W, P and Y are its own (Y as a
// flag), K keeps the token as an argument, anything else is an error.
class TRecordingCommand : public TCommand {
public:
    TRecordingCommand() : TCommand(nullptr, "") {}
    int Execute(char*) override { return 0; }
    int OnOption(const char* name, int letter, int sign, const char* value, int) override
    {
        // A missing value is null and an empty one is not: the text "<null>" keeps "/w" apart from
        // "/w=" in the records.
        calls.push_back({name, letter, sign, value ? value : "<null>"});
        switch (letter) {
        // Letter 0 stands for a name longer than one character, such as "name" or "a/b".
        case 'W': case 'P': case 0: return kOptionAccepted;
        case 'Y': return SetFlagOption(name, sign, value, &flag);
        case 'K': return kOptionKeep;
        default: ReportInvalidSwitch(name); return kOptionError;
        }
    }

    struct Call {
        std::string name;
        int letter;
        int sign;
        std::string value;
    };
    std::vector<Call> calls;
    int flag = 0;
};

// The fields from name on are compared only when calls is 1.
struct ScanCase {
    const char* option;
    int result;
    int calls; // 0 or 1
    const char* name;
    int letter;
    int sign;
    const char* value;
};

TEST(ScanOption, EveryForm)
{
    // The result is -1 for a token that is no option, 0 for accepted, 1 for an error, 8 for kept
    // and 13 for "/?", which never reaches OnOption. The letter is in upper case while the name
    // stays as typed. A sign may stand before or after the name, and the one after it wins: "/-w+"
    // gives 1. Only the first "=" or ":" splits off the value, so commas stay in it.
    const ScanCase cases[] = {
        {"x", -1, 0, "", 0, 0, ""},
        {"/", 0, 0, "", 0, 0, ""},
        {"/w", 0, 1, "w", 'W', 0, "<null>"},
        {"/W", 0, 1, "W", 'W', 0, "<null>"},
        {"/-w", 0, 1, "w", 'W', -1, "<null>"},
        {"/+w", 0, 1, "w", 'W', 1, "<null>"},
        {"/w-", 0, 1, "w", 'W', -1, "<null>"},
        {"/w+", 0, 1, "w", 'W', 1, "<null>"},
        {"/-w+", 0, 1, "w", 'W', 1, "<null>"},
        {"/w=value", 0, 1, "w", 'W', 0, "value"},
        {"/w:value", 0, 1, "w", 'W', 0, "value"},
        {"/w-=value", 0, 1, "w", 'W', -1, "value"},
        {"/w=a,b", 0, 1, "w", 'W', 0, "a,b"},
        {"/w=", 0, 1, "w", 'W', 0, ""},
        {"/name", 0, 1, "name", 0, 0, "<null>"},
        {"/a/b", 0, 1, "a/b", 0, 0, "<null>"},
        {"/k", 8, 1, "k", 'K', 0, "<null>"},
        {"/q", 1, 1, "q", 'Q', 0, "<null>"},
        {"/?", 13, 0, "", 0, 0, ""},
        {"/?more", 13, 0, "", 0, 0, ""},
        {"/-?", 13, 0, "", 0, 0, ""},
        {"/-", 1, 0, "", 0, 0, ""},
        {"/+", 1, 0, "", 0, 0, ""},
        {"/=x", 1, 0, "", 0, 0, ""},
        {"/:x", 1, 0, "", 0, 0, ""},
        {"/--", 1, 0, "", 0, 0, ""},
        {"/\xE9", 1, 0, "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TRecordingCommand command;
        // ScanOption takes a char pointer that is not const, so it gets a copy and not the literal
        // of the table.
        std::string text = c.option;
        EXPECT_EQ(command.ScanOption(0, text.data()), c.result);
        // This has to stop the case on a mismatch, as calls[0] is read next.
        ASSERT_EQ(static_cast<int>(command.calls.size()), c.calls);
        if (c.calls) {
            EXPECT_EQ(command.calls[0].name, c.name);
            EXPECT_EQ(command.calls[0].letter, c.letter);
            EXPECT_EQ(command.calls[0].sign, c.sign);
            EXPECT_EQ(command.calls[0].value, c.value);
        }
    }
}

TEST(ScanOption, BaseReportsAndAccepts)
{
    // Without an OnOption of its own a command accepts an unknown letter.
    class TPlain : public TCommand {
    public:
        TPlain() : TCommand(nullptr, "") {}
        int Execute(char*) override { return 0; }
    } command;
    char text[] = "/z";
    EXPECT_EQ(command.ScanOption(0, text), kOptionAccepted);
}

TEST(SetFlagOption, SignsToggleAndValue)
{
    struct Case {
        const char* options;
        int result;
        int flag;
    };
    // Without a sign the option toggles the flag, so "/y /y" goes 0, 1, 0. With a sign it sets the
    // flag, so a repeated "/+y" stays at 1. A value is an error and leaves the flag alone.
    const Case cases[] = {
        {"/y", 1, 1},
        {"/y /y", 1, 0},
        {"/+y /+y", 1, 1},
        {"/y /-y", 1, 0},
        {"/y /y-", 1, 0},
        {"/y=1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TRecordingCommand command;
        EXPECT_EQ(command.ParseArguments(c.options, 0), c.result);
        EXPECT_EQ(command.flag, c.flag);
    }
}

// A command whose options are the flags `a` (letters A and B) and `c`.
class TFlagsCommand : public TCommand {
public:
    TFlagsCommand() : TCommand(nullptr, "") {}
    int Execute(char*) override { return 0; }
    int OnOption(const char* name, int letter, int sign, const char* value, int) override
    {
        // Two letters may share one flag; each of them then acts on the state the other left.
        return SetFlagOptions(name, letter, sign, value, {{'A', &a}, {'B', &a}, {'C', &c}});
    }
    int a = 0;
    int c = 0;
};

TEST(SetFlagOptions, LettersOfTheTableOnly)
{
    struct Case {
        const char* options;
        int result;
        int a;
        int c;
    };
    // "/A /b" toggles the same flag twice and ends at 0. "/ab" is one option with a long name, not
    // two letters, and is refused. An error does not undo what came before it: "/c /x" fails, yet
    // c stays 1.
    const Case cases[] = {
        {"/a", 1, 1, 0},     {"/A /b", 1, 0, 0}, {"/c /+a", 1, 1, 1}, {"/-c", 1, 0, 0},
        {"/c=1", 0, 0, 0},   {"/d", 0, 0, 0},    {"/ab", 0, 0, 0},    {"/c /x", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TFlagsCommand command;
        EXPECT_EQ(command.ParseArguments(c.options, 0), c.result);
        EXPECT_EQ(command.a, c.a);
        EXPECT_EQ(command.c, c.c);
    }
}

// Joins the arguments in list order, with brackets that show where one ends: "a b" in quotes gives
// [a b], two tokens give [a][b].
std::string Arguments(const TCommand& command)
{
    std::string all;
    for (TArgument* a = command.GetFirstArgument(); a; a = a->GetNext())
        all += std::string("[") + a->GetText() + "]";
    return all;
}

TEST(ParseArguments, SplitsAndConsumesOptions)
{
    struct Case {
        const char* text;
        int result;
        const char* arguments;
        int plain;
        int options;
    };
    // Accepted options leave the list and are counted. A kept one stays as a plain argument
    // without its value, so "/k=v x" gives [/k][x]. Quotes go before the option test, so "/w" in
    // quotes is still an option, but a slash inside a token starts none. After an error the rest
    // of the text is still in the list, as the b of "a /q b" shows.
    const Case cases[] = {
        {"a /w b /p", 1, "[a][b]", 2, 2},
        {"", 1, "", 0, 0},
        {"  ,;= ", 1, "", 0, 0},
        {"a,b;c=d e", 1, "[a][b][c][d][e]", 5, 0},
        {"\"my file\" x", 1, "[my file][x]", 2, 0},
        {"\"/w\" a", 1, "[a]", 1, 1},
        {"a/b", 1, "[a/b]", 1, 0},
        {"/w=a,b c", 1, "[c]", 1, 1},
        {"/k=v x", 1, "[/k][x]", 2, 0},
        {"a /q b", 0, "[a][/q][b]", 1, 0},
        {"/? a", 0, "[/?][a]", 0, 0},
        {"ab\"c d\"e", 1, "[abc de]", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TRecordingCommand command;
        EXPECT_EQ(command.ParseArguments(c.text, 0), c.result);
        EXPECT_EQ(Arguments(command), c.arguments);
        // The counts of the failing cases are not compared, so their numbers in the table carry no
        // meaning.
        if (c.result) {
            EXPECT_EQ(command.GetArgumentCount(), c.plain);
            EXPECT_EQ(command.GetOptionCount(), c.options);
        }
    }
}

// Null counts as an empty command line, not as an error.
TEST(ParseArguments, NullText)
{
    TRecordingCommand command;
    EXPECT_EQ(command.ParseArguments(nullptr, 0), 1);
    EXPECT_EQ(command.GetFirstArgument(), nullptr);
}

TEST(ScanLeadingOptions, StopsAtFirstPlainToken)
{
    struct Case {
        const char* text;
        int result;
        const char* rest;
        int calls;
    };
    // The pointer ends behind the accepted options and the separators after them. An error or "/?"
    // leaves it on the option concerned, so "/w /? x" stops at "/? x", while a kept option is
    // passed: "/k x" leaves "x".
    const Case cases[] = {
        {"", 0, "", 0},
        {"/w rest /p", 0, "rest /p", 1},
        {"  /w  /p  ", 0, "", 2},
        {"a /w", 0, "a /w", 0},
        {"/q x", 1, "/q x", 1},
        {"/w /? x", 13, "/? x", 1},
        {"/k x", 8, "x", 1},
        {"\"/w\" x", 0, "x", 1},
        {", /w", 0, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TRecordingCommand command;
        std::string text = c.text;
        // The pointer moves through text, which therefore has to outlive the checks below.
        char* p = text.data();
        EXPECT_EQ(command.ScanLeadingOptions(&p, 0), c.result);
        EXPECT_STREQ(p, c.rest);
        EXPECT_EQ(static_cast<int>(command.calls.size()), c.calls);
    }
    // A null text has no options: the result is 0, as for an empty one.
    TRecordingCommand command;
    char* none = nullptr;
    EXPECT_EQ(command.ScanLeadingOptions(&none, 0), 0);
}

// What WriteGroupedNumber writes to descriptor 1, caught in a file of a
// temporary drive.
class WriteGroupedNumber : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c");
        UseMachine("drive.c = c\n");
    }

    std::string GroupedNumber(int64_t value)
    {
        {
            // The inner block ends the redirection before the file is read. Messages of the test
            // framework then go to the real output again.
            TDescriptorRedirect output(1, "c:\\number.txt", RtWriteOnly | RtCreate | RtTruncate);
            TRecordingCommand().WriteGroupedNumber(value);
        }
        return ReadHost("number.txt");
    }
};

TEST_F(WriteGroupedNumber, FourteenCharacters)
{
    struct Case {
        int64_t value;
        const char* text;
    };
    // The number is set to the right in 14 columns, with a blank between groups of three digits.
    // Groups after the first keep their zeros, so 1001 gives "1 001". The values from 2147483648
    // on do not fit a signed 32-bit number; 99999999999 fills all 14 columns.
    const Case cases[] = {
        {0, "             0"},
        {7, "             7"},
        {999, "           999"},
        {1000, "         1 000"},
        {1001, "         1 001"},
        {1234567, "     1 234 567"},
        {1000000, "     1 000 000"},
        {2000000000, " 2 000 000 000"},
        {2147483647, " 2 147 483 647"},
        {1000000007, " 1 000 000 007"},
        {2147483648, " 2 147 483 648"},
        {84929347584, "84 929 347 584"},
        {99999999999, "99 999 999 999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

} // namespace
