#include "kernel/service.h"

#include "kernel/runtime_io.h"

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

// Services whose output or input would otherwise overtake what the run-time
// still holds for descriptor 1: the console, the keyboard and program starts.
bool NeedsOutputWritten(Gate gate)
{
    switch (gate) {
    case Gate::StartProgram:
    case Gate::ForkProcess:
    case Gate::SwitchConsole:
    case Gate::WaitForKey:
    case Gate::FlushKeyboard:
    case Gate::AddKeyboardToWait:
    case Gate::PeekKeyEvent:
    case Gate::ReadKeyEvent:
    case Gate::SetCursorPosition:
    case Gate::GetCursorPosition:
    case Gate::WriteConsoleChar:
    case Gate::WriteConsoleString:
    case Gate::ClearConsole:
    case Gate::GetConsoleCursor:
    case Gate::SetConsoleCursor:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ServiceFails(Gate gate)
{
    if (NeedsOutputWritten(gate))
        FlushRuntimeOutput();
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
