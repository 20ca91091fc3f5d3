/*
 * Keeps one deadline per thread: starting arms it, a kick moves it a full period on from now, and
 * stopping disarms it. Each call asks its service gate first and leaves the thread's state as it
 * was when the gate reports failure.
 */
#include "kernel/watchdog.h"

#include <chrono>

#include "kernel/service_call.h"

namespace {

struct Watchdog {
    std::chrono::milliseconds period{0};
    std::chrono::steady_clock::time_point deadline{};
    bool armed = false;
};

thread_local Watchdog t_watchdog;

} // namespace

bool StartWatchdog(uint32_t milliseconds)
{
    if (ServiceFails(Gate::StartWatchdog))
        return false;
    t_watchdog.period = std::chrono::milliseconds(milliseconds);
    t_watchdog.deadline = std::chrono::steady_clock::now() + t_watchdog.period;
    t_watchdog.armed = true;
    return true;
}

bool KickWatchdog()
{
    if (ServiceFails(Gate::KickWatchdog))
        return false;
    if (t_watchdog.armed)
        t_watchdog.deadline = std::chrono::steady_clock::now() + t_watchdog.period;
    // False also when this thread has no armed watchdog.
    return t_watchdog.armed;
}

bool StopWatchdog()
{
    if (ServiceFails(Gate::StopWatchdog))
        return false;
    t_watchdog.armed = false;
    return true;
}
