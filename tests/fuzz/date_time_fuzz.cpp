// fuzz-libs: vornshell
// A typed answer or argument of DATE and TIME through the number parser and
// both set steps (a rejected text changes nothing; an accepted one sets the
// hosted calendar only).
#include "shell/date_time_commands.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    TDateCommand date(nullptr, "");
    date.ParseNumbers(text.c_str());
    date.SetDate(text.c_str());
    TTimeCommand time(nullptr, "");
    time.SetTime(text.c_str());
    return 0;
}
