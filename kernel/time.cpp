/*
 * Converts between kernel time values, calendar fields and host time, and builds the clocks, the
 * sleeps and the version query on top. Encoding goes through FieldsToTime and decoding through
 * DecodeFields, which must agree on the same leap-year arithmetic. The system clock is a base pair
 * taken once, to which monotonic progress is added; SleepUntil turns its deadline into monotonic
 * nanoseconds against that same pair. The calendar's state sits behind one mutex and is reached
 * through LockedCalendar, which loads it on first use and again after the machine file changes.
 */
#include "kernel/time.h"

#include "kernel/console_break_wait.h"
#include "kernel/host_time.h"
#include "kernel/machine_file.h"
#include "kernel/service_call.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>

namespace {

constexpr uint64_t kNanosecondsPerHour = 3600000000000ull;
constexpr uint32_t kMaxYear = 65535;

bool IsLeap(uint32_t year)
{
    // 1900 and 2100 are leap years here, unlike in the host's Gregorian calendar. DaysBeforeYear
    // and the 1461-day cycle in DecodeFields rely on the same rule.
    return year % 4 == 0;
}

uint32_t DaysInMonth(uint32_t year, uint32_t month)
{
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1-12, as it indexes the table; ValidDate tests it before calling.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

uint32_t DaysBeforeMonth(uint32_t year, uint32_t month)
{
    uint32_t days = 0;
    for (uint32_t m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days;
}

uint64_t DaysBeforeYear(uint64_t year)
{
    // (year + 3) / 4 counts the leap years before `year`, year 0 included. For 1970 that is 719050
    // + 493 = 719543 days, or 17269032 hours.
    return 365 * year + (year + 3) / 4;
}

bool ValidDate(uint32_t year, uint32_t month, uint32_t day)
{
    return year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Fraction of the hour for `nanoseconds` into it, rounded up so that a whole
// second decodes back to itself; at most the largest fraction.
uint32_t FractionOf(uint64_t nanoseconds)
{
    // An hour of nanoseconds shifted by 32 needs about 74 bits. One second comes to 1193046.47
    // units and is stored as 1193047; 1193046 would decode to second 0.
    unsigned __int128 scaled = static_cast<unsigned __int128>(nanoseconds) << 32;
    uint64_t fraction = static_cast<uint64_t>((scaled + kNanosecondsPerHour - 1) / kNanosecondsPerHour);
    // The last nanosecond of an hour rounds up to 2^32, which would run into the hour bits.
    return fraction > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(fraction);
}

uint64_t UnitsToNanoseconds(uint64_t units)
{
    unsigned __int128 ns = (static_cast<unsigned __int128>(units) * kNanosecondsPerHour) >> 32;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Capped at the int64_t maximum, since a large unit count gives more nanoseconds than 64 bits
    // hold.
    return ns > kMax ? kMax : static_cast<uint64_t>(ns);
}

uint64_t NanosecondsToUnits(uint64_t ns)
{
    return static_cast<uint64_t>((static_cast<unsigned __int128>(ns) << 32) / kNanosecondsPerHour);
}

uint64_t Monotonic()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t FieldsToTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint64_t nanosecondsInHour)
{
    // The day is simply added, so 30 February 2023 becomes day 60 of the year, which is 2 March.
    uint64_t days = DaysBeforeYear(year) + DaysBeforeMonth(year, month) + day - 1;
    return ((days * 24 + hour) << 32) | FractionOf(nanosecondsInHour);
}

bool EncodeFields(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                  uint64_t& time)
{
    // The day is tested against 31 and not the month's length; callers that need a real date use
    // ValidDate as well.
    if (year > kMaxYear || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    time = FieldsToTime(year, month, day, hour, (minute * 60ull + second) * 1000000000u);
    return true;
}

// Calendar fields of a time value (the fraction's seconds rounded down).
void DecodeFields(uint64_t time, uint32_t& year, uint32_t& month, uint32_t& day, uint32_t& hour, uint32_t& minute,
                  uint32_t& second)
{
    uint32_t hours = static_cast<uint32_t>(time >> 32);
    uint32_t days = hours / 24;
    // Four years are 1461 days, the leap year first.
    uint32_t y = 4 * (days / 1461);
    // For day 719543, y is 1968 and rest is 731. Taking off the leap year leaves 365, which moves
    // y on to 1970 with rest 0: 1 January.
    uint32_t rest = days % 1461;
    if (rest >= 366) {
        rest -= 366;
        y += 1 + rest / 365;
        rest %= 365;
    }
    uint32_t m = 1;
    // rest is less than the length of year y, so this stops at December at the latest and the
    // month stays in range.
    while (rest >= DaysInMonth(y, m))
        rest -= DaysInMonth(y, m++);
    year = y;
    month = m;
    day = rest + 1;
    hour = hours % 24;
    // The fraction times 3600 stays below 2^44, so 64 bits are enough; the shift drops the part of
    // a second.
    uint64_t inHour = (static_cast<uint64_t>(time & 0xFFFFFFFFu) * 3600) >> 32;
    minute = static_cast<uint32_t>(inHour / 60);
    second = static_cast<uint32_t>(inHour % 60);
}

// The host's offset from UTC at `host`, 0 when it cannot be told.
long LocalOffset(time_t host)
{
    struct tm local {};
    return ::localtime_r(&host, &local) ? local.tm_gmtoff : 0;
}

// The host time of local calendar fields, as mktime finds it, but without
// mktime's reading of the zone file on every call. A time that the local
// clock shows twice is the earlier moment; one that it skips is read with
// the offset before the change.
time_t LocalToHost(struct tm fields)
{
    // Reading the fields as UTC gives a moment within a day of the true one, so the offsets a day
    // either side are those before and after a nearby change.
    time_t asUtc = ::timegm(&fields);
    long before = LocalOffset(asUtc - 86400);
    long after = LocalOffset(asUtc + 86400);
    time_t early = asUtc - before;
    time_t late = asUtc - after;
    // A candidate is right only if the offset that produced it really holds at that moment.
    bool earlyFits = LocalOffset(early) == before;
    bool lateFits = LocalOffset(late) == after;
    if (earlyFits && lateFits)
        return early < late ? early : late;
    if (lateFits)
        return late;
    // With a change from +1 h to +2 h at 01:00 UTC, local 02:30 is skipped and neither candidate
    // fits; the old offset gives 01:30 UTC, which the clock shows as 03:30.
    if (earlyFits || before != after)
        return early;
    // Another offset holds in between (two changes within two days).
    time_t again = asUtc - LocalOffset(early);
    return LocalOffset(again) == asUtc - again ? again : early;
}

uint64_t HostLocalNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return HostToKernelTime(now.tv_sec, now.tv_nsec);
}

// The system clock: the host's local time at the first reading, then the
// monotonic clock's progress since. It never goes back.
struct SystemClock {
    uint64_t baseTime;
    uint64_t baseMonotonic;
};

const SystemClock& System()
{
    // Set once, even with several threads calling; the braces evaluate the local time before the
    // monotonic reading.
    static const SystemClock kClock{HostLocalNow(), Monotonic()};
    return kClock;
}

// `clock = YYYY-MM-DD[ HH:MM[:SS]]`; false for anything else.
bool ParseClock(const std::string& text, uint64_t& time)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    const char* s = text.c_str();
    if (std::sscanf(s, "%4u-%2u-%2u%n", &year, &month, &day, &used) != 3)
        return false;
    s += used;
    if (*s) {
        used = 0;
        // `used` is set after the minutes and again after the seconds, so it marks the end of what
        // matched. In "12:30:" it stops before the last colon, and the test for the end of the
        // text then rejects it.
        int fields = std::sscanf(s, " %2u:%2u%n:%2u%n", &hour, &minute, &used, &second, &used);
        if (fields < 2)
            return false;
        s += used;
    }
    // ValidDate is needed because EncodeFields alone would let 2023-02-30 through.
    return *s == '\0' && ValidDate(year, month, day) && EncodeFields(year, month, day, hour, minute, second, time);
}

struct Calendar {
    std::mutex mutex;
    bool loaded = false;
    bool fixed = false;
    uint64_t fixedTime = 0;
    bool adjusted = false;
    int64_t difference = 0; // calendar - system clock, once adjusted
};

// The calendar, read again from the machine file after a change of it.
// Callers hold its mutex.
Calendar& LockedCalendar(std::unique_lock<std::mutex>& lock)
{
    // Never deleted, so the pointer held by the change callback stays valid until the process
    // ends.
    static Calendar* calendar = [] {
        auto* c = new Calendar;
        OnMachineChange([c] {
            // The mutex is not recursive, so this callback must not run on a thread that already
            // holds it.
            std::lock_guard<std::mutex> reset(c->mutex);
            c->loaded = false;
        });
        return c;
    }();
    lock = std::unique_lock<std::mutex>(calendar->mutex);
    if (!calendar->loaded) {
        calendar->loaded = true;
        // A reload also drops an earlier AdjustDateTime.
        calendar->adjusted = false;
        calendar->difference = 0;
        calendar->fixed = ParseClock(MachineValue("clock"), calendar->fixedTime);
    }
    return *calendar;
}

// `major.minor.release`, each part 0-65535; missing trailing parts are 0.
bool ParseVersion(const std::string& text, uint16_t (&parts)[3])
{
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t value = 0;
        size_t start = pos;
        // Five digits at most keep the value under 100000, so it cannot overflow before the range
        // test.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5)
            value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
        if (pos == start || value > 0xFFFF)
            return false;
        parts[i] = static_cast<uint16_t>(value);
        if (pos == text.size())
            return true;
        if (text[pos++] != '.')
            return false;
    }
    return false;
}

bool SleepUntilMonotonic(uint64_t deadlineNs)
{
    // Ctrl-C ends the sleep early while the program catches it.
    if (CatchesConsoleBreak())
        return WaitUnlessBreak(-1, deadlineNs);
    struct timespec until {};
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000u);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000u);
    int result;
    // The deadline is absolute, so starting again after a signal does not lengthen the sleep. The
    // call returns its error instead of setting errno.
    while ((result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
    }
    if (result != 0) {
        errno = result;
        return HostFailure();
    }
    return true;
}

} // namespace

bool ParseCalendarText(const std::string& text, uint64_t& time)
{
    return ParseClock(text, time);
}

uint64_t SystemTimeNow()
{
    const SystemClock& c = System();
    // Both readings come from the monotonic clock, so setting the host clock does not move this
    // time.
    return c.baseTime + NanosecondsToUnits(Monotonic() - c.baseMonotonic);
}

bool GetSystemTime(uint64_t& time)
{
    if (ServiceFails(Gate::GetSystemTime))
        return false;
    time = SystemTimeNow();
    return true;
}

bool GetDateTime(uint64_t& time)
{
    if (ServiceFails(Gate::GetDateTime))
        return false;
    std::unique_lock<std::mutex> lock;
    Calendar& c = LockedCalendar(lock);
    // A fixed clock wins over an adjustment. Without either, the host clock is read afresh and its
    // changes show at once, unlike in the system clock.
    if (c.fixed)
        time = c.fixedTime;
    else if (c.adjusted)
        time = SystemTimeNow() + static_cast<uint64_t>(c.difference);
    else
        time = HostLocalNow();
    return true;
}

bool AdjustDateTime(int64_t difference)
{
    if (ServiceFails(Gate::AdjustDateTime))
        return false;
    std::unique_lock<std::mutex> lock;
    Calendar& c = LockedCalendar(lock);
    if (c.fixed) {
        // A fixed clock stands still, so the sum is stored as its new value; otherwise the
        // difference is kept and the calendar runs on. A negative difference works through
        // unsigned wrap-around.
        c.fixedTime = SystemTimeNow() + static_cast<uint64_t>(difference);
    } else {
        c.adjusted = true;
        c.difference = difference;
    }
    return true;
}

bool EncodeTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                uint64_t& time)
{
    if (ServiceFails(Gate::EncodeTime))
        return false;
    return EncodeFields(year, month, day, hour, minute, second, time) || HostFailure(EINVAL);
}

bool DecodeTime(uint64_t time, uint32_t& year, uint32_t& month, uint32_t& day, uint32_t& hour, uint32_t& minute,
                uint32_t& second)
{
    if (ServiceFails(Gate::DecodeTime))
        return false;
    // Any value decodes, including those with years above 65535 that EncodeTime would refuse.
    DecodeFields(time, year, month, day, hour, minute, second);
    return true;
}

bool CheckDate(uint32_t year, uint32_t month, uint32_t day)
{
    if (ServiceFails(Gate::CheckDate))
        return false;
    return ValidDate(year, month, day) || HostFailure(EINVAL);
}

bool GetDayOfYear(uint32_t year, uint32_t month, uint32_t day, uint32_t& dayOfYear)
{
    if (ServiceFails(Gate::GetDayOfYear))
        return false;
    if (!ValidDate(year, month, day))
        return HostFailure(EINVAL);
    // 1 March gives 60 in 2024 and 59 in 2023.
    dayOfYear = DaysBeforeMonth(year, month) + day - 1;
    return true;
}

bool SleepMilliseconds(uint32_t milliseconds)
{
    if (ServiceFails(Gate::SleepMilliseconds))
        return false;
    // The 64-bit factor keeps the product from overflowing: the longest sleep is about 4.3e15 ns.
    return SleepUntilMonotonic(Monotonic() + milliseconds * 1000000ull);
}

bool SleepUntil(uint64_t time)
{
    if (ServiceFails(Gate::SleepUntil))
        return false;
    const SystemClock& c = System();
    // Besides returning early, this keeps the subtraction below from wrapping.
    if (time <= c.baseTime)
        return true;
    uint64_t offset = UnitsToNanoseconds(time - c.baseTime);
    // Keeps base plus offset within int64_t; a deadline too far off becomes the latest one that
    // fits.
    uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - c.baseMonotonic;
    return SleepUntilMonotonic(c.baseMonotonic + (offset < limit ? offset : limit));
}

bool GetOsVersion(uint16_t& major, uint16_t& minor, uint16_t& release)
{
    if (ServiceFails(Gate::GetOsVersion))
        return false;
    uint16_t parts[3] = {0, 0, 0};
    // ParseVersion may have filled some parts before it failed, so all three are set again.
    if (!ParseVersion(MachineValue("os.version", "1.0.0"), parts)) {
        parts[0] = 1;
        parts[1] = parts[2] = 0;
    }
    major = parts[0];
    minor = parts[1];
    release = parts[2];
    return true;
}

uint64_t HostToKernelTime(int64_t seconds, int64_t nanoseconds)
{
    time_t host = static_cast<time_t>(seconds);
    struct tm local {};
    // Years outside 0-65535 do not fit the kernel's scale; callers get 0 for them, the same value
    // as the first hour of year 0.
    if (!::localtime_r(&host, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > static_cast<int>(kMaxYear))
        return 0;
    uint64_t inHour = static_cast<uint64_t>(local.tm_min * 60 + local.tm_sec) * 1000000000u
                      + static_cast<uint64_t>(nanoseconds);
    // tm counts years from 1900 and months from 0. A leap second at the end of an hour is held
    // within that hour by FractionOf.
    return FieldsToTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, inHour);
}

void KernelToHostTime(uint64_t time, int64_t& seconds, int64_t& nanoseconds)
{
    uint32_t year, month, day, hour, minute, second;
    DecodeFields(time, year, month, day, hour, minute, second);
    uint64_t inHour = UnitsToNanoseconds(time & 0xFFFFFFFFu);
    struct tm local {};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    seconds = LocalToHost(local);
    // The seconds come from the fields and only the remainder from here; both round down, so they
    // belong together. As encoding rounds up, a whole second can return slightly late: 1193047
    // units give 1 s and 443 ns.
    nanoseconds = static_cast<int64_t>(inHour % 1000000000u);
}
