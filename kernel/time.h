#pragma once
#include <cstdint>

// Time: the kernel's 64-bit time value holds whole hours since 1 January of
// year 0 in the high 32 bits (every fourth year is a leap year, with no
// century rule) and the fraction of the hour in 2^-32 units in the low 32
// bits. Hour 17269032 is 1 January 1970, 00:00.
//
// Two clocks run on that scale:
// - the system clock (GetSystemTime) starts at the host's local time when it
//   is first read and then follows the host's monotonic clock; deadlines and
//   sleeps use it;
// - the calendar (GetDateTime) is the host's local time, or the fixed value of
//   the machine key `clock = YYYY-MM-DD HH:MM:SS`, until AdjustDateTime sets
//   it. The host clock itself is never set.

constexpr uint32_t kUnitsPerMillisecond = 1193;
constexpr uint32_t kUnitsPerSecond = 1193046;
constexpr uint32_t kUnixEpochHour = 17269032;

bool GetSystemTime(uint64_t& time);
bool GetDateTime(uint64_t& time);
// Sets the calendar to GetSystemTime + `difference`; it replaces an earlier
// adjustment. With a fixed clock the calendar then stays at that value.
bool AdjustDateTime(int64_t difference);

// Hours from the date and hour; the fraction from minute and second, rounded
// up so that each whole second decodes to itself. Fails for a year above
// 65535, a month outside 1-12, a day outside 1-31, an hour above 23 or a
// minute or second above 59. A day beyond the month's length runs on into the
// next month.
bool EncodeTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                uint64_t& time);
// The calendar fields of a time value (minute and second from its fraction).
bool DecodeTime(uint64_t time, uint32_t& year, uint32_t& month, uint32_t& day, uint32_t& hour, uint32_t& minute,
                uint32_t& second);
// Succeeds when the date exists in the kernel's calendar.
bool CheckDate(uint32_t year, uint32_t month, uint32_t day);
// The day within the year, counted from 0 (1 January); fails for a date that
// does not exist.
bool GetDayOfYear(uint32_t year, uint32_t month, uint32_t day, uint32_t& dayOfYear);

// Both sleeps end early, and fail, on Ctrl-C while the program catches it
// (kernel/console_break.h).
bool SleepMilliseconds(uint32_t milliseconds);
// Sleeps until the system clock reaches `time`; returns at once for a moment
// already past.
bool SleepUntil(uint64_t time);

// The version the programs are told: machine key `os.version` (default 1.0.0).
bool GetOsVersion(uint16_t& major, uint16_t& minor, uint16_t& release);
