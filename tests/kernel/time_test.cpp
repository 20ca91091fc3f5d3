/*
 * Checks the calendar arithmetic, the system clock, the adjustable calendar clock, the sleeps and
 * the version setting. A time is one 64-bit number with the hours since year 0 in the upper half
 * and the fraction of the hour in the lower. The Calendar tests are plain conversions, partly
 * against a table of known dates. The TimeTest ones first write a machine file, because its clock
 * line decides whether the calendar stands still or follows the host.
 */
#include "kernel/service.h"
#include "kernel/time.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

namespace {

struct CalendarCase {
    uint32_t year, month, day, hour, minute, second;
    uint32_t hours;       // hours since year 0, from Python's datetime
    int64_t epochSeconds; // seconds since 1970
};

const CalendarCase kCalendar[] = {
#include "tests/kernel/calendar_cases.inc"
};

// Fails the running test if the fields are refused, and then returns 0, so a caller can use the
// result directly.
uint64_t Encoded(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
                 uint32_t second = 0)
{
    uint64_t time = 0;
    EXPECT_TRUE(EncodeTime(year, month, day, hour, minute, second, time)) << year << "-" << month << "-" << day;
    return time;
}

uint64_t SystemNow()
{
    uint64_t now = 0;
    EXPECT_TRUE(GetSystemTime(now));
    return now;
}

uint64_t CalendarNow()
{
    uint64_t now = 0;
    EXPECT_TRUE(GetDateTime(now));
    return now;
}

// Machine files with the lines a test gives, in a fresh temporary folder.
using TimeTest = TempMachine;

} // namespace

TEST(Calendar, MatchesPythonFrom1901To2099)
{
    for (const auto& c : kCalendar) {
        uint64_t time = Encoded(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(time >> 32, c.hours) << c.year << "-" << c.month << "-" << c.day;
        // Signed, because dates before 1970 lie below kUnixEpochHour and give negative seconds.
        int64_t seconds = (static_cast<int64_t>(time >> 32) - kUnixEpochHour) * 3600 + c.minute * 60 + c.second;
        EXPECT_EQ(seconds, c.epochSeconds);
        uint32_t y, mo, d, h, mi, s;
        ASSERT_TRUE(DecodeTime(time, y, mo, d, h, mi, s));
        EXPECT_EQ((std::vector<uint32_t>{y, mo, d, h, mi, s}),
                  (std::vector<uint32_t>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
    }
}

TEST(Calendar, OutsideThePythonRangeEveryFourthYearIsLeap)
{
    struct Case {
        uint32_t year, month, day, hour;
        uint32_t hours;
    };
    // A leap day every fourth year, centuries included, makes the start of 1900 day 1900 * 365 +
    // 475 = 693975, or hour 16655400. Year 0 is a leap year as well, so year 1 starts after 366
    // days. In 2100 the first of March is 60 days in, which counts a 29 February.
    const Case cases[] = {
        {0, 1, 1, 0, 0},
        {0, 2, 29, 0, 59 * 24},
        {0, 3, 1, 0, 60 * 24},
        {1, 1, 1, 0, 366 * 24},
        {4, 1, 1, 5, (366 + 3 * 365) * 24 + 5},
        {1900, 1, 1, 0, 16655400},
        {1900, 2, 29, 0, 16655400 + 59 * 24},
        {1970, 1, 1, 0, kUnixEpochHour},
        {2100, 3, 1, 0, 18408600 + 60 * 24},
        {65535, 12, 31, 23, 574488575},
    };
    for (const auto& c : cases) {
        uint64_t time = Encoded(c.year, c.month, c.day, c.hour);
        EXPECT_EQ(time, static_cast<uint64_t>(c.hours) << 32) << c.year << "-" << c.month << "-" << c.day;
        uint32_t y, mo, d, h, mi, s;
        ASSERT_TRUE(DecodeTime(time, y, mo, d, h, mi, s));
        EXPECT_EQ((std::vector<uint32_t>{y, mo, d, h}), (std::vector<uint32_t>{c.year, c.month, c.day, c.hour}));
    }
    // The largest hour still decodes, to a year beyond 16 bits.
    uint32_t y, mo, d, h, mi, s;
    ASSERT_TRUE(DecodeTime(0xFFFFFFFF00000000ull, y, mo, d, h, mi, s));
    // 4294967295 hours are 178956970 days and 15 hours, and at 365.25 days a year that falls in
    // year 489957.
    EXPECT_EQ(y, 489957u);
    EXPECT_EQ(h, 4294967295u % 24);
}

TEST(Calendar, EncodeRefusesFieldsOutOfRange)
{
    struct Case {
        uint32_t year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {65536, 1, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 1, 0, 0, 0, 0},
        {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},
        {0xFFFFFFFF, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint64_t time = 12345;
        EXPECT_FALSE(EncodeTime(c.year, c.month, c.day, c.hour, c.minute, c.second, time)) << c.year << " " << c.month;
        // A refused call must leave the caller's value alone.
        EXPECT_EQ(time, 12345u);
    }
    // A day beyond the month's length runs on into the next month.
    EXPECT_EQ(Encoded(2023, 2, 31), Encoded(2023, 3, 3));
    EXPECT_EQ(Encoded(2024, 2, 31), Encoded(2024, 3, 2));
}

TEST(Calendar, EveryWholeSecondDecodesToItself)
{
    for (uint32_t s = 0; s < 3600; ++s) {
        uint64_t time = Encoded(2024, 1, 1, 0, s / 60, s % 60);
        uint32_t low = static_cast<uint32_t>(time);
        // The fraction is the exact value rounded up, never below it.
        EXPECT_EQ(low, static_cast<uint32_t>(((static_cast<uint64_t>(s) << 32) + 3599) / 3600));
        // Multiplying by 60 moves the whole minutes into the upper half and leaves the fraction of
        // a minute in the lower, which the next step splits the same way. The products need 64
        // bits.
        uint64_t minute = static_cast<uint64_t>(low) * 60;
        uint64_t second = (minute & 0xFFFFFFFFu) * 60;
        uint64_t millisecond = (second & 0xFFFFFFFFu) * 1000;
        ASSERT_EQ(minute >> 32, s / 60) << s;
        ASSERT_EQ(second >> 32, s % 60) << s;
        // The rounding adds less than one unit of the hour's fraction, too little to show up as a
        // millisecond.
        ASSERT_EQ(millisecond >> 32, 0u) << s;
    }
    EXPECT_EQ(static_cast<uint32_t>(Encoded(2024, 1, 1, 0, 0, 1)), 1193047u);
}

TEST(Calendar, CheckDateAndDayOfYear)
{
    struct Case {
        uint32_t year, month, day;
        bool valid;
        uint32_t dayOfYear;
    };
    const Case cases[] = {
        {2024, 1, 1, true, 0},     {2024, 12, 31, true, 365},  {2023, 12, 31, true, 364},
        {2023, 3, 1, true, 59},    {2024, 3, 1, true, 60},     {1900, 2, 29, true, 59},
        {2100, 2, 29, true, 59},   {2023, 2, 29, false, 0},    {2024, 4, 31, false, 0},
        {2024, 0, 1, false, 0},    {2024, 13, 1, false, 0},    {2024, 1, 0, false, 0},
        {65536, 1, 1, false, 0},   {0, 2, 29, true, 59},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckDate(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
        // Day numbers start at 0, so 31 December is 365 in a leap year and 364 otherwise. The 999
        // must survive a refused date. Unlike EncodeTime, these calls refuse a day past the end of
        // its month, such as 29 February 2023.
        uint32_t dayOfYear = 999;
        EXPECT_EQ(GetDayOfYear(c.year, c.month, c.day, dayOfYear), c.valid);
        EXPECT_EQ(dayOfYear, c.valid ? c.dayOfYear : 999u);
    }
}

TEST_F(TimeTest, FixedClockStaysAndHoldsWhatAdjustSets)
{
    UseMachine("clock = 2024-01-31 12:00:00\n");
    const uint64_t fixed = Encoded(2024, 1, 31, 12);
    EXPECT_EQ(CalendarNow(), fixed);
    // Long enough for a running clock to move, so equal readings show that the calendar stands
    // still.
    ASSERT_TRUE(SleepMilliseconds(2));
    EXPECT_EQ(CalendarNow(), fixed);

    // The adjustment is a difference to the running system clock; the
    // calendar then stays at the value it gave.
    constexpr int64_t kDay = 24ll << 32;
    uint64_t before = SystemNow();
    ASSERT_TRUE(AdjustDateTime(kDay));
    uint64_t after = SystemNow();
    uint64_t set = CalendarNow();
    // The system clock runs on during the call, so the exact sum is unknown; readings before and
    // after it give the bounds.
    EXPECT_GE(set, before + kDay);
    EXPECT_LE(set, after + kDay);
    ASSERT_TRUE(SleepMilliseconds(2));
    EXPECT_EQ(CalendarNow(), set);

    // A new machine file drops the adjustment.
    UseMachine("clock = 2000-02-29 23:59:59\n");
    EXPECT_EQ(CalendarNow(), Encoded(2000, 2, 29, 23, 59, 59));
}

TEST_F(TimeTest, AdjustReplacesAnEarlierAdjustment)
{
    UseMachine("");
    // If adjustments added up, the second would leave the calendar 500 hours ahead instead of 500
    // behind. The last one, 7 units, is far less than a millisecond.
    const int64_t differences[] = {1000ll << 32, -(500ll << 32), 7};
    for (int64_t difference : differences) {
        uint64_t before = SystemNow();
        ASSERT_TRUE(AdjustDateTime(difference));
        uint64_t now = CalendarNow();
        uint64_t after = SystemNow();
        // A negative difference is converted to unsigned here, and the sum wraps round to the
        // right smaller value.
        EXPECT_GE(now, before + difference) << difference;
        EXPECT_LE(now, after + difference) << difference;
    }
}

TEST_F(TimeTest, ClockValuesThatAreNotADateLeaveTheHostClock)
{
    // Each of these leaves the calendar running. 2024-02-30 passes a plain 1 to 31 check on the
    // day but is no date, and text after a complete time spoils the whole value.
    const char* texts[] = {"2024-13-01 00:00:00", "2024-02-30", "2024-01-31 24:00:00", "2024-01-31 12:00:00 x",
                           "yesterday", "2024-01-31 12:60", "host"};
    for (const char* text : texts) {
        UseMachine(std::string("clock = ") + text + "\n");
        uint64_t now = CalendarNow();
        ASSERT_TRUE(SleepMilliseconds(1));
        EXPECT_GT(CalendarNow(), now) << text;
    }
    // Parts left out at the end count as zero: a date alone means midnight, and a time without
    // seconds means second 0.
    const char* accepted[] = {"2024-01-31", "2024-01-31 12:30"};
    const uint64_t expected[] = {Encoded(2024, 1, 31), Encoded(2024, 1, 31, 12, 30)};
    for (int i = 0; i < 2; ++i) {
        UseMachine(std::string("clock = ") + accepted[i] + "\n");
        EXPECT_EQ(CalendarNow(), expected[i]) << accepted[i];
    }
}

TEST_F(TimeTest, SleepsRunOnTheSystemClock)
{
    // The calendar is fixed here, yet the system clock and the sleeps that use it must still
    // advance.
    UseMachine("clock = 2024-01-31 12:00:00\n");
    uint64_t start = SystemNow();
    ASSERT_TRUE(SleepMilliseconds(20));
    uint64_t slept = SystemNow();
    EXPECT_GE(slept, start + 20 * kUnitsPerMillisecond);
    uint64_t target = slept + 10 * kUnitsPerMillisecond;
    ASSERT_TRUE(SleepUntil(target));
    EXPECT_GE(SystemNow(), target);
    // A target that has already passed is a success, not an error.
    EXPECT_TRUE(SleepUntil(0));
    EXPECT_TRUE(SleepUntil(start));
}

TEST_F(TimeTest, OsVersionFromTheMachineFile)
{
    struct Case {
        const char* line;
        uint16_t major, minor, release;
    };
    // Missing parts are zero, but one bad part rejects the whole line: 5.x gives the default 1.0.0
    // and not 5.0.0. 65536 is refused because it does not fit 16 bits.
    const Case cases[] = {
        {"", 1, 0, 0},
        {"os.version = 2.15.7\n", 2, 15, 7},
        {"os.version = 3\n", 3, 0, 0},
        {"os.version = 4.1\n", 4, 1, 0},
        {"os.version = 65535.0.65535\n", 65535, 0, 65535},
        {"os.version = 65536.0.0\n", 1, 0, 0},
        {"os.version = 1.2.3.4\n", 1, 0, 0},
        {"os.version = 5.x\n", 1, 0, 0},
        {"os.version = 5.\n", 1, 0, 0},
        {"os.version = -1.0.0\n", 1, 0, 0},
    };
    for (const auto& c : cases) {
        UseMachine(c.line);
        uint16_t major = 0, minor = 0, release = 0;
        ASSERT_TRUE(GetOsVersion(major, minor, release));
        EXPECT_EQ((std::vector<int>{major, minor, release}), (std::vector<int>{c.major, c.minor, c.release})) << c.line;
    }
}

TEST_F(TimeTest, FailedCallsLeaveTheirResults)
{
    uint64_t time = 42;
    // Arms a failure for one call of the named service, so it is set again before each call.
    FailNextCall(Gate::GetDateTime);
    EXPECT_FALSE(GetDateTime(time));
    FailNextCall(Gate::GetSystemTime);
    EXPECT_FALSE(GetSystemTime(time));
    EXPECT_EQ(time, 42u);
    FailNextCall(Gate::AdjustDateTime);
    EXPECT_FALSE(AdjustDateTime(1));
}
