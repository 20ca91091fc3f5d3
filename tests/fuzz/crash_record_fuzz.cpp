// fuzz-libs: vornshellsystem
#include <cstddef>
#include <cstdint>

#include "shell/system/crash_info.h"

// Any bytes as the record of one processor, cut where the input ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TCrashInfo info;
    info.ParseRecord(0, data, static_cast<uint32_t>(size > 0xFFFFFFFF ? 0xFFFFFFFF : size));
    for (const TCrashEvent* event : info.GetEvents())
        (void)event->m_time.GetYear();
    return 0;
}
