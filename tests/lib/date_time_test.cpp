/*
 * Tests a date and time class that holds calendar fields next to a 64-bit raw value, whose high
 * word counts hours since year 0 and whose low word is the fraction of an hour in steps of 1/2^32.
 * Most tests go from fields or epoch time to the raw value and back, and compare whole field
 * vectors. Others check the arithmetic on the raw value, its carries and its limits. The tests
 * that need a current time run on a machine with a preset calendar, while sleeping uses a separate
 * system clock.
 */
#include "lib/date_time.h"

#include "kernel/service.h"
#include "kernel/time.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct CalendarCase {
    int32_t year, month, day, hour, minute, second;
    uint32_t hours;       // hours since year 0, from Python's datetime
    int64_t epochSeconds; // seconds since 1970
};

const CalendarCase kCalendar[] = {
#include "tests/kernel/calendar_cases.inc"
};

// Uses the same order as the overload below, so actual and expected values compare as whole
// vectors.
std::vector<int32_t> Fields(const TDateTime& t)
{
    return {t.GetYear(),   t.GetMonth(),  t.GetDay(),         t.GetHour(),
            t.GetMinute(), t.GetSecond(), t.GetMilliSecond(), t.GetMicroSecond()};
}

std::vector<int32_t> Fields(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                            int32_t ms = 0, int32_t us = 0)
{
    return {y, mo, d, h, mi, s, ms, us};
}

// The calendar fixed by a machine file in a temporary folder.
class FixedClockTest : public TempMachine {
protected:
    void SetUp() override { UseMachine("clock = 2024-01-31 12:00:00\n"); }
};

} // namespace

TEST(DateTime, FieldsAndEpochSecondsMatchPython)
{
    for (const auto& c : kCalendar) {
        TDateTime t(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(t.GetRawHigh(), c.hours);
        EXPECT_EQ(t.GetEpochSeconds(), c.epochSeconds);
        // The u suffixes choose the constructor that takes the raw high and low words.
        TDateTime back(0u, 0u);
        back.SetEpochSeconds(c.epochSeconds);
        EXPECT_EQ(Fields(back), Fields(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.epochSeconds;
        EXPECT_EQ(back.GetRaw(), t.GetRaw());
        back.SetEpochMilliseconds(c.epochSeconds * 1000 + 250);
        EXPECT_EQ(Fields(back), Fields(c.year, c.month, c.day, c.hour, c.minute, c.second, 250));
        EXPECT_EQ(back.GetEpochMilliseconds(), c.epochSeconds * 1000 + 250);
    }
}

TEST(DateTime, DecodesTheRawValue)
{
    struct Case {
        uint32_t high, low;
        std::vector<int32_t> fields;
    };
    // The low word is a share of 2^32: 0x80000000 is half an hour. One second is 1193046.47 steps,
    // so 1193047 is the first value that decodes to second 1. The last case is day 59 of 1900,
    // counted from 0, and gives February 29, because this calendar has a leap day in 1900 too.
    const Case cases[] = {
        {17269032, 0, Fields(1970, 1, 1)},
        {17269032, 0x80000000u, Fields(1970, 1, 1, 0, 30)},
        {17269032, 1193047, Fields(1970, 1, 1, 0, 0, 1)},
        {17269032, 0xFFFFFFFFu, Fields(1970, 1, 1, 0, 59, 59, 999, 999)},
        {0, 0, Fields(0, 1, 1)},
        {16655400 + 59 * 24 + 23, 0, Fields(1900, 2, 29, 23)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fields(TDateTime(c.high, c.low)), c.fields) << c.high << " " << c.low;
    TDateTime epoch(17269032u, 0u);
    EXPECT_EQ(epoch.GetEpochSeconds(), 0);
    EXPECT_EQ(epoch.GetEpochMilliseconds(), 0);
    EXPECT_EQ(TDateTime(static_cast<uint64_t>(17269032ull << 32 | 5)).GetRawLow(), 5u);
}

TEST(DateTime, EncodeKeepsTheFieldsAsSet)
{
    TDateTime t(2024, 1, 1, 10, 0, 0, 999, 999);
    EXPECT_EQ(Fields(t), Fields(2024, 1, 1, 10, 0, 0, 999, 999));
    // Decoding the raw words again must give the same fields, so the encoding may not lose the
    // last microsecond.
    EXPECT_EQ(Fields(TDateTime(t.GetRawHigh(), t.GetRawLow())), Fields(t));
    // Every whole millisecond decodes back to itself, as the TIME command
    // shows what it set.
    for (int32_t ms = 0; ms < 1000; ++ms) {
        TDateTime set(2024, 1, 1, 10, 20, 30, ms, 0);
        ASSERT_EQ(Fields(TDateTime(set.GetRawHigh(), set.GetRawLow())), Fields(2024, 1, 1, 10, 20, 30, ms)) << ms;
    }
    // A day past the end of the month is accepted. The fields keep it, while the raw value runs
    // on: February 2023 has 28 days, so day 31 lands on March 3.
    TDateTime beyond(2023, 2, 31);
    EXPECT_EQ(Fields(beyond), Fields(2023, 2, 31));
    EXPECT_EQ(beyond.GetRaw(), TDateTime(2023, 3, 3).GetRaw());
    // Fields the kernel cannot encode give the raw value 0, not a wrapped one.
    const std::vector<int32_t> bad[] = {Fields(-1, 1, 1), Fields(65536, 1, 1), Fields(2024, 13, 1),
                                        Fields(2024, 1, 1, -1), Fields(2024, 1, 1, 0, 60),
                                        Fields(2024, 1, 1, 0, 0, 0, 1000), Fields(2024, 1, 1, 0, 0, 0, 0, -1)};
    for (const auto& f : bad) {
        TDateTime t(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        EXPECT_EQ(t.GetRaw(), 0u) << f[0] << "-" << f[1];
        // The rejected fields can still be read back as given. Only the raw value tells that they
        // could not be encoded.
        EXPECT_EQ(Fields(t), f);
    }
}

TEST(DateTime, BeforeNineteenSeventyCountsBack)
{
    struct Case {
        int64_t milliseconds;
        std::vector<int32_t> fields;
    };
    // Times before 1970 must round down, not towards zero: -1 is the last millisecond of 1969, and
    // -3600001 falls in hour 22, not 23. The 1900 case is 70 years of 365 days plus 18 leap days,
    // 1900 to 1968.
    const Case cases[] = {
        {-1, Fields(1969, 12, 31, 23, 59, 59, 999)},
        {-1000, Fields(1969, 12, 31, 23, 59, 59)},
        {-3600000, Fields(1969, 12, 31, 23)},
        {-3600001, Fields(1969, 12, 31, 22, 59, 59, 999)},
        {-86400000ll * 365 * 70 - 86400000ll * 18, Fields(1900, 1, 1)},
        {-17269032ll * 3600000, Fields(0, 1, 1)},
    };
    for (const auto& c : cases) {
        TDateTime t(0u, 0u);
        t.SetEpochMilliseconds(c.milliseconds);
        EXPECT_EQ(Fields(t), c.fields) << c.milliseconds;
        EXPECT_EQ(t.GetEpochMilliseconds(), c.milliseconds);
        // Only whole seconds can make the round trip through SetEpochSeconds. For -1 the remainder
        // is -1, so the case is skipped.
        if (c.milliseconds % 1000 == 0) {
            t.SetEpochSeconds(c.milliseconds / 1000);
            EXPECT_EQ(Fields(t), c.fields) << c.milliseconds;
            EXPECT_EQ(t.GetEpochSeconds(), c.milliseconds / 1000);
        }
    }
    // Before year 0 the value stays at its start.
    TDateTime t(0u, 0u);
    t.SetEpochSeconds(-17269032ll * 3600 - 1);
    EXPECT_EQ(t.GetRawHigh(), 0u);
}

TEST(DateTime, Arithmetic)
{
    // The cast must come before the shift, because shifting a 32-bit value by 32 is undefined.
    auto raw = [](uint32_t high, uint32_t low) { return static_cast<uint64_t>(high) << 32 | low; };
    TDateTime t(100u, 0u);
    t.AddMilliseconds(-1);
    // A millisecond counts as 1193 steps, so going back from hour 100 leaves 2^32 - 1193 in the
    // low word of hour 99.
    EXPECT_EQ(t.GetRaw(), raw(99, 0xFFFFFFFFu - 1192));
    t.AddMilliseconds(1);
    t.AddSeconds(-2);
    EXPECT_EQ(t.GetRaw(), raw(99, static_cast<uint32_t>(-2 * 1193046)));
    t.AddSeconds(2);
    t.AddMinutes(61);
    // A minute is 60 seconds of 1193046 steps, which is 71582760 and slightly less than 2^32 / 60.
    // 61 of them exceed 2^32, so the sum carries into the hour.
    EXPECT_EQ(t.GetRaw(), raw(100, 0) + 61ull * 71582760);
    t.AddHours(-1);
    t.AddDays(2);
    // Hours and days change only the high word: 100 - 1 + 48 = 147.
    EXPECT_EQ(t.GetRaw(), raw(147, 0) + 61ull * 71582760);
    t.AddMicroseconds(1000);
    EXPECT_EQ(t.GetRaw(), raw(147, 0) + 61ull * 71582760 + 1193);

    TDateTime carry(5u, 0xFFFFFFFFu);
    carry.AddTicks(1);
    EXPECT_EQ(carry.GetRaw(), raw(6, 0));
    TDateTime top(0xFFFFFFFFu, 0xFFFFFFF0u);
    // Past the largest raw value the sum wraps: 0xFFFFFFF0 + 0x20 leaves 0x10, and the carry out
    // of the high word is lost.
    top.AddTicks(0x20);
    EXPECT_EQ(top.GetRaw(), raw(0, 0x10));
    TDateTime micro(7u, 0xFFFFFFFFu);
    micro.AddMicroseconds(1000);
    EXPECT_EQ(micro.GetRaw(), raw(8, 1192));
}

TEST(DateTime, CalendarSteps)
{
    TDateTime t(2026, 12, 15);
    t.AddMonths(1);
    EXPECT_EQ(Fields(t), Fields(2027, 1, 15));
    // Steps may cross more than one year end: January 2027 less 13 months is December 2025.
    t.AddMonths(-13);
    EXPECT_EQ(Fields(t), Fields(2025, 12, 15));
    EXPECT_EQ(t.GetRaw(), TDateTime(2025, 12, 15).GetRaw());
    t.AddMonths(26);
    EXPECT_EQ(Fields(t), Fields(2028, 2, 15));
    t.AddYears(-28);
    EXPECT_EQ(Fields(t), Fields(2000, 2, 15));

    // February 2024 has 29 days, so day 31 is two days further, on March 2.
    TDateTime end(2024, 1, 31);
    end.AddMonths(1); // the day is kept; the raw value runs on into March
    EXPECT_EQ(Fields(end), Fields(2024, 2, 31));
    EXPECT_EQ(end.GetRaw(), TDateTime(2024, 3, 2).GetRaw());

    struct Case {
        std::vector<int32_t> from, to;
    };
    const Case days[] = {
        {Fields(2024, 2, 28, 13, 45, 10, 5, 6), Fields(2024, 2, 29)},
        {Fields(2023, 2, 28, 23, 59, 59), Fields(2023, 3, 1)},
        {Fields(2024, 12, 31), Fields(2025, 1, 1)},
    };
    for (const auto& c : days) {
        TDateTime d(c.from[0], c.from[1], c.from[2], c.from[3], c.from[4], c.from[5], c.from[6], c.from[7]);
        // NextDay also clears the time of day: 13:45:10 on February 28 becomes midnight on the
        // 29th.
        d.NextDay();
        EXPECT_EQ(Fields(d), c.to);
    }
}

TEST(DateTime, DayOfWeek)
{
    struct Case {
        int32_t year, month, day;
        int weekday;
    };
    // 0 is Sunday. For 1970-01-01 the raw value holds 17269032 / 24 = 719543 days, and (719543 +
    // 5) % 7 = 4, a Thursday.
    const Case cases[] = {
        {2000, 1, 1, 6}, {2026, 12, 20, 0}, {1970, 1, 1, 4}, {2024, 2, 29, 4},
        {1901, 1, 1, 2}, {2099, 12, 31, 4}, {1, 1, 1, 0},    {0, 1, 1, 5},
        {0, 3, 1, 2},
    };
    for (const auto& c : cases) {
        TDateTime t(c.year, c.month, c.day);
        EXPECT_EQ(t.GetDayOfWeek(), c.weekday) << c.year << "-" << c.month << "-" << c.day;
        // The weekday follows the day count of the raw value.
        EXPECT_EQ(t.GetDayOfWeek(), static_cast<int>((t.GetRawHigh() / 24 + 5) % 7));
    }
}

TEST(DateTime, HoursAsFloatingPoint)
{
    TDateTime half(17269032.5);
    EXPECT_EQ(half.GetRaw(), (17269032ull << 32) | 0x80000000u);
    EXPECT_DOUBLE_EQ(half.ToDouble(), 17269032.5);
    EXPECT_EQ(Fields(half), Fields(1970, 1, 1, 0, 30));
    // Values below zero and NaN have no place in the unsigned raw value and give 0.
    const double outside[] = {-1.0, std::nan(""), -0.5};
    for (double hours : outside)
        EXPECT_EQ(TDateTime(hours).GetRaw(), 0u) << hours;
    // Too many hours for 32 bits are held at the highest hour and do not wrap.
    EXPECT_EQ(TDateTime(1e12).GetRawHigh(), 0xFFFFFFFFu);
}

TEST_F(FixedClockTest, NowComesFromTheCalendar)
{
    TDateTime now;
    EXPECT_EQ(Fields(now), Fields(2024, 1, 31, 12));
    EXPECT_EQ(TDateTime(2024, 1, 31, 11, 59, 59).HasPassed(), 1);
    // A time equal to now has not passed yet. Only an earlier one has.
    EXPECT_EQ(TDateTime(2024, 1, 31, 12).HasPassed(), 0);
    EXPECT_EQ(TDateTime(2024, 1, 31, 12, 0, 1).HasPassed(), 0);
    // The default constructor reads the calendar, so a failed read must leave the raw value at 0.
    FailNextCall(Gate::GetDateTime);
    EXPECT_EQ(TDateTime().GetRaw(), 0u);
}

TEST_F(FixedClockTest, SetSystemTimeSetsTheCalendar)
{
    const TDateTime wanted[] = {TDateTime(2030, 5, 6, 7, 8, 9), TDateTime(1999, 12, 31, 23, 59, 58)};
    for (const auto& w : wanted) {
        w.SetSystemTime();
        TDateTime now;
        EXPECT_EQ(now.GetEpochSeconds(), w.GetEpochSeconds());
        // Not tested for equality, so the calendar may have moved on a little within the same
        // second.
        EXPECT_GE(now.GetRaw(), w.GetRaw());
    }
}

TEST_F(FixedClockTest, SleepUntilUsesTheSystemClock)
{
    uint64_t start = 0;
    ASSERT_TRUE(GetSystemTime(start));
    // The target is built from the system clock reading, 5 ms ahead, because the preset calendar
    // plays no part in this sleep.
    TDateTime target(start + 5 * kUnitsPerMillisecond);
    target.SleepUntil();
    uint64_t end = 0;
    ASSERT_TRUE(GetSystemTime(end));
    EXPECT_GE(end, target.GetRaw());
}
