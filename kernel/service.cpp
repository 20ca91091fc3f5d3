#include "kernel/service.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_failMutex;
std::multiset<Gate> g_failures;
std::atomic<bool> g_anyFailure{false}; // lets calls skip the lock when no failure is pending

bool TraceEnabled()
{
    static const bool enabled = std::getenv("VORN_TRACE") != nullptr;
    return enabled;
}

thread_local int t_lastError = 0;

} // namespace

bool ServiceFails(Gate gate)
{
    if (TraceEnabled())
        std::fprintf(stderr, "[kernel] %s\n", GateName(gate));
    if (!g_anyFailure.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(g_failMutex);
    auto it = g_failures.find(gate);
    if (it == g_failures.end())
        return false;
    g_failures.erase(it);
    g_anyFailure.store(!g_failures.empty(), std::memory_order_release);
    return true;
}

void FailNextCall(Gate gate)
{
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failures.insert(gate);
    g_anyFailure.store(true, std::memory_order_release);
}

void ClearFailures()
{
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failures.clear();
    g_anyFailure.store(false, std::memory_order_release);
}

bool HostFailure()
{
    t_lastError = errno;
    return false;
}

bool HostFailure(int error)
{
    errno = error;
    return HostFailure();
}

const char* LastHostError()
{
    return t_lastError ? std::strerror(t_lastError) : "";
}
