#include "lib/date_time.h"

#include "kernel/time.h"

#include <cmath>

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kMillisecondsPerHour = 3600000;
constexpr uint64_t kMicrosecondsPerHour = 3600000000ull;
constexpr uint32_t kUnitsPerMinute = 71582760;

// Upper 32 bits of value x factor; `value` keeps the lower 32 bits.
int32_t TakeUpper(uint32_t& value, uint32_t factor)
{
    uint64_t product = static_cast<uint64_t>(value) * factor;
    value = static_cast<uint32_t>(product);
    return static_cast<int32_t>(product >> 32);
}

// The fraction of the hour for `microseconds` into it (below one hour),
// rounded up so that every whole microsecond decodes back to itself.
uint32_t FractionOf(uint64_t microseconds)
{
    return static_cast<uint32_t>(((microseconds << 32) + kMicrosecondsPerHour - 1) / kMicrosecondsPerHour);
}

bool Fits(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// Hours since year 0 as a 32-bit value; moments outside the value's range
// are held at its ends.
uint32_t ClampHours(int64_t hours)
{
    if (hours < 0)
        return 0;
    return hours > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(hours);
}

// Floor division and its non-negative remainder, so that moments before 1970
// count back from it.
void FloorDivide(int64_t value, int64_t divisor, int64_t& quotient, int64_t& remainder)
{
    quotient = value / divisor;
    remainder = value % divisor;
    if (remainder < 0) {
        remainder += divisor;
        --quotient;
    }
}

} // namespace

TDateTime::TDateTime()
{
    SetNow();
}

TDateTime::TDateTime(uint32_t rawHigh, uint32_t rawLow)
{
    SetRaw(rawHigh, rawLow);
}

TDateTime::TDateTime(uint64_t raw)
{
    SetRaw64(raw);
}

TDateTime::TDateTime(double hours)
{
    // Values outside the raw range (and NaN) are held at its ends.
    if (!(hours >= 0)) {
        SetRaw(0, 0);
    } else if (hours >= 4294967296.0) {
        SetRaw(0xFFFFFFFFu, 0xFFFFFFFFu);
    } else {
        double high = std::floor(hours);
        SetRaw(static_cast<uint32_t>(high), static_cast<uint32_t>((hours - high) * 4294967296.0));
    }
}

TDateTime::TDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t milliSecond, int32_t microSecond)
    : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second),
      m_milliSecond(milliSecond), m_microSecond(microSecond)
{
    Encode();
}

double TDateTime::ToDouble() const
{
    return m_rawHigh + m_rawLow / 4294967296.0;
}

void TDateTime::Decode()
{
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!DecodeTime(static_cast<uint64_t>(m_rawHigh) << 32, year, month, day, hour, minute, second))
        year = month = day = hour = 0;
    m_year = static_cast<int32_t>(year);
    m_month = static_cast<int32_t>(month);
    m_day = static_cast<int32_t>(day);
    m_hour = static_cast<int32_t>(hour);
    uint32_t rest = m_rawLow;
    m_minute = TakeUpper(rest, 60);
    m_second = TakeUpper(rest, 60);
    m_milliSecond = TakeUpper(rest, 1000);
    m_microSecond = TakeUpper(rest, 1000);
}

void TDateTime::Encode()
{
    m_rawHigh = 0;
    m_rawLow = 0;
    // The kernel refuses fields outside its ranges (a negative one reaches it
    // as a huge number); the fraction below a second is checked here.
    uint64_t time = 0;
    if (!Fits(m_milliSecond, 0, 999) || !Fits(m_microSecond, 0, 999)
        || !EncodeTime(m_year, m_month, m_day, m_hour, m_minute, m_second, time))
        return;
    m_rawHigh = static_cast<uint32_t>(time >> 32);
    m_rawLow = FractionOf(((m_minute * 60ull + m_second) * 1000 + m_milliSecond) * 1000 + m_microSecond);
}

int64_t TDateTime::GetEpochSeconds() const
{
    return (static_cast<int64_t>(m_rawHigh) - kUnixEpochHour) * kSecondsPerHour + m_minute * 60 + m_second;
}

int64_t TDateTime::GetEpochMilliseconds() const
{
    return (static_cast<int64_t>(m_rawHigh) - kUnixEpochHour) * kMillisecondsPerHour + m_minute * 60000
           + m_second * 1000 + m_milliSecond;
}

void TDateTime::SetEpochSeconds(int64_t seconds)
{
    int64_t hours = 0, rest = 0;
    FloorDivide(seconds, kSecondsPerHour, hours, rest);
    SetRaw(ClampHours(hours + kUnixEpochHour), FractionOf(static_cast<uint64_t>(rest) * 1000000));
}

void TDateTime::SetEpochMilliseconds(int64_t milliseconds)
{
    int64_t hours = 0, rest = 0;
    FloorDivide(milliseconds, kMillisecondsPerHour, hours, rest);
    SetRaw(ClampHours(hours + kUnixEpochHour), FractionOf(static_cast<uint64_t>(rest) * 1000));
}

void TDateTime::SetNow()
{
    uint64_t now = 0;
    if (!GetDateTime(now))
        now = 0;
    SetRaw64(now);
}

void TDateTime::SetRaw(uint32_t rawHigh, uint32_t rawLow)
{
    m_rawHigh = rawHigh;
    m_rawLow = rawLow;
    Decode();
}

void TDateTime::SetRaw64(uint64_t raw)
{
    SetRaw(static_cast<uint32_t>(raw >> 32), static_cast<uint32_t>(raw));
}

void TDateTime::AddTicks(uint32_t ticks)
{
    SetRaw64(GetRaw() + ticks);
}

void TDateTime::AddMicroseconds(int32_t count)
{
    SetRaw64(GetRaw() + static_cast<uint32_t>(count) * 1193u / 1000u);
}

void TDateTime::AddMilliseconds(int32_t count)
{
    SetRaw64(GetRaw() + static_cast<uint64_t>(static_cast<int64_t>(count) * kUnitsPerMillisecond));
}

void TDateTime::AddSeconds(int32_t count)
{
    SetRaw64(GetRaw() + static_cast<uint64_t>(static_cast<int64_t>(count) * kUnitsPerSecond));
}

void TDateTime::AddMinutes(int32_t count)
{
    SetRaw64(GetRaw() + static_cast<uint64_t>(static_cast<int64_t>(count) * kUnitsPerMinute));
}

void TDateTime::AddHours(int32_t count)
{
    SetRaw(m_rawHigh + static_cast<uint32_t>(count), m_rawLow);
}

void TDateTime::AddDays(int32_t count)
{
    SetRaw(m_rawHigh + 24u * static_cast<uint32_t>(count), m_rawLow);
}

void TDateTime::AddMonths(int32_t count)
{
    // Months from January of this year, split into whole years and a month.
    int64_t years = 0, month = 0;
    FloorDivide(static_cast<int64_t>(m_month) - 1 + count, 12, years, month);
    m_year = static_cast<int32_t>(m_year + years);
    m_month = static_cast<int32_t>(month + 1);
    Encode();
}

void TDateTime::AddYears(int32_t count)
{
    m_year += count;
    Encode();
}

void TDateTime::NextDay()
{
    m_hour = m_minute = m_second = m_milliSecond = m_microSecond = 0;
    Encode();
    AddDays(1);
}

int TDateTime::HasPassed() const
{
    uint64_t now = 0;
    if (!GetDateTime(now))
        return 0;
    return now > GetRaw() ? 1 : 0;
}

void TDateTime::SleepUntil() const
{
    ::SleepUntil(GetRaw());
}

int TDateTime::GetDayOfWeek() const
{
    uint32_t dayOfYear = 0;
    if (!CheckDate(m_year, m_month, m_day) || !GetDayOfYear(m_year, m_month, m_day, dayOfYear))
        dayOfYear = 0;
    // Days from the start of year 0 to the start of the year (a leap year
    // every fourth year, year 0 included), plus the weekday of that start.
    int64_t year = m_year;
    int64_t days = 365 * year + (year + 3) / 4 + dayOfYear + 5;
    return static_cast<int>((days % 7 + 7) % 7);
}

void TDateTime::SetSystemTime() const
{
    uint64_t system = 0;
    if (!GetSystemTime(system))
        return;
    AdjustDateTime(static_cast<int64_t>(GetRaw() - system));
}
