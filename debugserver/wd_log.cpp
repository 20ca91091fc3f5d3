/*
 * Turns a 64-bit time into the prefix of a log line: the high 32 bits give the date and the hour,
 * the low 32 bits are split as a fraction of that hour.
 */
#include "debugserver/wd_time.h"
#include "kernel/time.h"

TString FormatLogStamp(uint64_t time)
{
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DecodeTime(time & ~static_cast<uint64_t>(0xFFFFFFFF), year, month, day, hour, minute, second);
    THourFraction parts = SplitHourFraction(static_cast<uint32_t>(time));
    TString stamp;
    stamp.Printf("%4d-%02d-%02d %02d.%02d.%02d,%03d %03d ", static_cast<int>(year), static_cast<int>(month),
                 static_cast<int>(day), static_cast<int>(hour), parts.minutes, parts.seconds, parts.milliseconds,
                 parts.microseconds);
    return stamp;
}
