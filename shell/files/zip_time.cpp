/*
 * Splits a packed DOS date and time into its fields, the seconds in steps of two; a refused date
 * gives 0.
 */
#include "kernel/time.h"
#include "shell/files/zip_entry.h"

uint64_t DosTimeToOsTime(uint32_t dosTime)
{
    uint32_t date = dosTime >> 16;
    uint32_t time = dosTime & 0xFFFF;
    uint64_t value = 0;
    if (!EncodeTime((date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2,
                    value))
        return 0;
    return value;
}
