/*
 * Fills 16-byte GUIDs from the system's random source, or from a counter while the test hook is
 * on. One mutex guards the hook's flag and counter, which all threads share; a machine change
 * clears the flag and brings random GUIDs back.
 */
#include "kernel/guids.h"

#include "kernel/machine_file.h"
#include "kernel/service_call.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kGuidSize = 16;

std::mutex g_mutex;
bool g_fixed = false;
uint8_t g_next = 0;

void RegisterReset()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OnMachineChange([] {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_fixed = false;
        });
    });
}

// The next fixed GUID when the test hook is on.
bool NextFixedGuid(uint8_t* guid)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_fixed)
        return false;
    // The counter is one byte, so 0xFF is followed by 0x00; version and variant bits are not set
    // on this path.
    std::memset(guid, g_next++, kGuidSize);
    return true;
}

} // namespace

bool CreateGuid(uint8_t* guid)
{
    if (ServiceFails(Gate::CreateGuid))
        return false;
    if (!guid)
        return HostFailure(EFAULT);
    if (NextFixedGuid(guid))
        return true;
    // getrandom can be interrupted by a signal before it gives anything; EINTR just goes round
    // again.
    for (size_t done = 0; done < kGuidSize;) {
        ssize_t got = ::getrandom(guid + done, kGuidSize - done, 0);
        if (got < 0 && errno != EINTR)
            return HostFailure();
        if (got > 0)
            done += static_cast<size_t>(got);
    }
    // For example, 0xAB becomes 0x4B.
    guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40); // version 4 (high nibble of the third field)
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80); // RFC 4122 variant
    return true;
}

void UseFixedGuids(uint8_t first)
{
    RegisterReset();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixed = true;
    g_next = first;
}
