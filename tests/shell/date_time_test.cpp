/*
 * Checks how the date and time commands read typed text and what they then do to the calendar. The
 * fixture supplies a fixed clock at 2024-03-05 09:05:07, and every expected value is built on it.
 * ParseNumbers splits the text into numbers and a rest; SetDate and SetTime accept or refuse the
 * text, and Now reads back the result. A refused text must leave the clock as it was.
 */
#include "shell/date_time_commands.h"

#include "lib/date_time.h"
#include "tests/shell/fixed_machine.h"

#include <cstdio>
#include <string>

namespace {

using DateTimeTest = FixedMachineTest;

// Shows what the last parse read.
class TDateProbe : public TDateCommand {
public:
    // Deriving from the command gives access to the parsed numbers, which the accessors below pass
    // on to the test.
    TDateProbe() : TDateCommand(nullptr, "") {}
    int Count() const { return m_count; }
    int Number(int i) const { return m_numbers[i]; }
};

// The calendar's date and time as "2024-03-05 09:05:07.000".
std::string Now()
{
    TDateTime now;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", now.GetYear(), now.GetMonth(),
                  now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond(), now.GetMilliSecond());
    return text;
}

TEST_F(DateTimeTest, ParseNumbers)
{
    struct Case {
        const char* text;
        int count;
        int numbers[4];
        const char* rest; // null: the parse fails
    };
    // At most four numbers are read, so the rest of "1.2.3.4.5" is ".5". A separator such as "/"
    // leads on to the next number, but a blank ends the list: "150 1 1" gives 150 and the rest "1
    // 1". 99999 is still accepted, while 100000 makes the parse fail with null.
    const Case cases[] = {
        {"", 0, {0, 0, 0, 0}, ""},
        {"  12:30 pm", 2, {12, 30, 0, 0}, "pm"},
        {"1.2.3.4.5", 4, {1, 2, 3, 4}, ".5"},
        {"2024/3/5", 3, {2024, 3, 5}, ""},
        {"150 1 1", 1, {150}, "1 1"},
        {"7-", 1, {7}, ""},
        {"99999-1", 2, {99999, 1}, ""},
        {"100000", 0, {}, nullptr},
        {"x1", 0, {}, "x1"},
    };
    for (const Case& c : cases) {
        TDateProbe command;
        const char* rest = command.ParseNumbers(c.text);
        if (!c.rest) {
            EXPECT_EQ(rest, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(rest, nullptr) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
        ASSERT_EQ(command.Count(), c.count) << c.text;
        // All four slots are compared, so those that were not read must be 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(command.Number(i), c.numbers[i]) << c.text << " " << i;
    }
}

TEST_F(DateTimeTest, SetDate)
{
    struct Case {
        const char* text;
        int accepted;
        const char* now;
    };
    // Missing parts come from the current date: "7" is a day and "4-7" a month and day. Short
    // years are completed, so 99 gives 1999, 24 gives 2024 and 150 gives 1900 + 150 = 2050. The
    // day is checked against the month, which is why February 29 passes in 2024 but not in 2023.
    const Case cases[] = {
        {"24-04-06", 1, "2024-04-06 09:05:07.000"},
        {"2024-3-9", 1, "2024-03-09 09:05:07.000"},
        {"2024/03/07", 1, "2024-03-07 09:05:07.000"},
        {"99.12.31", 1, "1999-12-31 09:05:07.000"},
        {"150.1.1", 1, "2050-01-01 09:05:07.000"},
        {"7", 1, "2024-03-07 09:05:07.000"},
        {"4-7", 1, "2024-04-07 09:05:07.000"},
        {"2024-2-29", 1, "2024-02-29 09:05:07.000"},
        {"", 1, "2024-03-05 09:05:07.000"},
        {"150 1 1", 0, "2024-03-05 09:05:07.000"},
        {"2024-13-45", 0, "2024-03-05 09:05:07.000"},
        {"2023-02-29", 0, "2024-03-05 09:05:07.000"},
        {"2024-4-31", 0, "2024-03-05 09:05:07.000"},
        {"0", 0, "2024-03-05 09:05:07.000"},
        {"99999-1-1", 0, "2024-03-05 09:05:07.000"},
        {"1-2-3-4", 0, "2024-03-05 09:05:07.000"},
        {"123456", 0, "2024-03-05 09:05:07.000"},
        {"5x", 0, "2024-03-05 09:05:07.000"},
    };
    for (const Case& c : cases) {
        // Undoes the previous case, since an accepted date changes the clock.
        Reset();
        TDateCommand command(nullptr, "");
        EXPECT_EQ(command.SetDate(c.text), c.accepted) << c.text;
        EXPECT_EQ(Now(), c.now) << c.text;
    }
}

TEST_F(DateTimeTest, SetTime)
{
    struct Case {
        const char* text;
        int accepted;
        const char* now;
    };
    // Twelve is the special hour: 12:10am becomes 00:10, while 12:10pm stays 12:10. Missing
    // seconds become 0, and the fourth number is in hundredths, so 40 gives 400 ms and 100 is
    // refused. A lone "5" is accepted but changes nothing.
    const Case cases[] = {
        {"13:45", 1, "2024-03-05 13:45:00.000"},
        {"1:45pm", 1, "2024-03-05 13:45:00.000"},
        {"1:45 P.M.", 1, "2024-03-05 13:45:00.000"},
        {"12:10am", 1, "2024-03-05 00:10:00.000"},
        {"12:10pm", 1, "2024-03-05 12:10:00.000"},
        {"10:20:30,40", 1, "2024-03-05 10:20:30.400"},
        {"5", 1, "2024-03-05 09:05:07.000"},
        {"", 1, "2024-03-05 09:05:07.000"},
        {"24:00", 0, "2024-03-05 09:05:07.000"},
        {"10:60", 0, "2024-03-05 09:05:07.000"},
        {"10:20:30.100", 0, "2024-03-05 09:05:07.000"},
        {"1:45p", 0, "2024-03-05 09:05:07.000"},
        {"1:45 x", 0, "2024-03-05 09:05:07.000"},
        {"123456:00", 0, "2024-03-05 09:05:07.000"},
    };
    for (const Case& c : cases) {
        Reset();
        TTimeCommand command(nullptr, "");
        EXPECT_EQ(command.SetTime(c.text), c.accepted) << c.text;
        EXPECT_EQ(Now(), c.now) << c.text;
    }
}

} // namespace
