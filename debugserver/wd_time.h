#pragma once
#include <cstdint>

// The parts of a fraction of an hour (units of 2^-32), each taken as the
// high half of a 64-bit product and its low half carried on.
struct THourFraction {
    int minutes, seconds, milliseconds, microseconds;
};

inline THourFraction SplitHourFraction(uint32_t fraction)
{
    THourFraction parts{};
    uint64_t product = static_cast<uint64_t>(fraction) * 60;
    parts.minutes = static_cast<int>(product >> 32);
    product = (product & 0xFFFFFFFFu) * 60;
    parts.seconds = static_cast<int>(product >> 32);
    product = (product & 0xFFFFFFFFu) * 1000;
    parts.milliseconds = static_cast<int>(product >> 32);
    product = (product & 0xFFFFFFFFu) * 1000;
    parts.microseconds = static_cast<int>(product >> 32);
    return parts;
}

#include "lib/string.h"

// A run time of the thread list ("     1.02.03,004 005" for 1 h 2 min 3.004005 s):
// a part is printed once it or an earlier one is not 0, padded otherwise.
TString FormatRunTime(uint32_t hours, uint32_t fraction);
// The log line's time stamp "2026-03-03 14.05.09,123 456 " for a kernel time value.
TString FormatLogStamp(uint64_t time);
