/*
 * Reads the temperature in tenths of a degree and splits it into sign, whole degrees and one
 * decimal.
 */
#include "shell/system/temp_command.h"

#include "kernel/system_info.h"

int TTempCommand::Execute(char*)
{
    int32_t tenths = 0;
    // A reading of exactly 0 is treated as no reading.
    if (!GetCpuTemperature(tenths) || tenths == 0) {
        WriteMessage(kNoTemperature);
        return 0;
    }
    // The sign is written once, also below one degree ("-0.5").
    int64_t magnitude = tenths < 0 ? -static_cast<int64_t>(tenths) : tenths;
    // -253 gives "-", 25 and 3.
    WriteMessage(kTemperature, tenths < 0 ? "-" : "", static_cast<int>(magnitude / 10),
                 static_cast<int>(magnitude % 10));
    return 0;
}
