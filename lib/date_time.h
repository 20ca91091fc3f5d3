#pragma once
#include <cstdint>

// One moment in the kernel's 64-bit time value (whole hours since 1 January
// of year 0 in the high half, the fraction of the hour in 2^-32 units in the
// low half) together with its calendar fields. After every operation except
// Encode the fields are the decoding of the raw value.
class TDateTime {
public:
    // Now, from the kernel's calendar.
    TDateTime();
    TDateTime(uint32_t rawHigh, uint32_t rawLow);
    explicit TDateTime(uint64_t raw);
    // Hours since the start of year 0; the fraction is truncated.
    explicit TDateTime(double hours);
    TDateTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
              int32_t milliSecond = 0, int32_t microSecond = 0);
    TDateTime(const TDateTime& other) = default;
    TDateTime& operator=(const TDateTime& other) = default;

    uint32_t GetRawHigh() const { return m_rawHigh; }
    uint32_t GetRawLow() const { return m_rawLow; }
    uint64_t GetRaw() const { return static_cast<uint64_t>(m_rawHigh) << 32 | m_rawLow; }
    int32_t GetYear() const { return m_year; }
    int32_t GetMonth() const { return m_month; }
    int32_t GetDay() const { return m_day; }
    int32_t GetHour() const { return m_hour; }
    int32_t GetMinute() const { return m_minute; }
    int32_t GetSecond() const { return m_second; }
    int32_t GetMilliSecond() const { return m_milliSecond; }
    int32_t GetMicroSecond() const { return m_microSecond; }
    // Hours since the start of year 0.
    double ToDouble() const;

    // The fields from the raw value.
    void Decode();
    // The raw value from the fields, which stay as they are; the fraction is
    // rounded up so that each whole microsecond decodes back to itself. Fields
    // outside their ranges (a year outside 0-65535, a month outside 1-12, a
    // millisecond outside 0-999, ...) give the raw value 0.
    void Encode();

    // Seconds and milliseconds since 1 January 1970 00:00; earlier moments
    // give negative counts.
    int64_t GetEpochSeconds() const;
    int64_t GetEpochMilliseconds() const;
    void SetEpochSeconds(int64_t seconds);
    void SetEpochMilliseconds(int64_t milliseconds);

    void SetNow();
    void SetRaw(uint32_t rawHigh, uint32_t rawLow);

    void AddTicks(uint32_t ticks);
    void AddMicroseconds(int32_t count); // 0 to 3600000
    void AddMilliseconds(int32_t count);
    void AddSeconds(int32_t count);
    void AddMinutes(int32_t count);
    void AddHours(int32_t count);
    void AddDays(int32_t count);
    // The day is kept, not clamped to the new month's length.
    void AddMonths(int32_t count);
    void AddYears(int32_t count);
    // 00:00 of the following day.
    void NextDay();

    // 1 when the calendar's now is later than this moment, else 0.
    int HasPassed() const;
    // Sleeps the calling thread until this moment of the system clock.
    void SleepUntil() const;
    // 0 (Sunday) to 6.
    int GetDayOfWeek() const;
    // Sets the kernel's calendar to this moment.
    void SetSystemTime() const;

private:
    void SetRaw64(uint64_t raw);

    uint32_t m_rawHigh = 0;
    uint32_t m_rawLow = 0;
    int32_t m_year = 0;
    int32_t m_month = 0;
    int32_t m_day = 0;
    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
    int32_t m_milliSecond = 0;
    int32_t m_microSecond = 0;
};
