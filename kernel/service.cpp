#include "kernel/service_call.h"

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

bool TraceEnabled()
{
    static const bool kEnabled = std::getenv("VORN_TRACE") != nullptr;
    return kEnabled;
}

// What a thread keeps of its calls: the name of the call it entered last and
// the reason of its last failure.
struct CallRecord {
    const char* call = "?";
    int error = 0;                // errno of the last failure; 0 for none
    const char* reason = nullptr; // the reason's text when it was no host error
    bool traced = false;          // that reason was traced for the current call
};

thread_local CallRecord t_record;

const char* ReasonText(const CallRecord& record)
{
    if (record.reason)
        return record.reason;
    return record.error ? std::strerror(record.error) : "";
}

// Keeps the reason; a trace shows it once per call and reason.
bool Record(int error, const char* reason)
{
    CallRecord& record = t_record;
    bool traced = record.traced && record.error == error && record.reason == reason;
    record.error = error;
    record.reason = reason;
    if (TraceEnabled() && !traced) {
        int saved = errno; // the trace's own calls leave errno as it was
        std::fprintf(stderr, "[kernel] %s failed: %s\n", record.call, ReasonText(record));
        record.traced = true;
        errno = saved;
    }
    return false;
}

} // namespace

std::atomic<uint32_t> g_serviceHooks{0};

bool ServiceHooksFail(Gate gate)
{
    TraceHostedCall(GateName(gate));
    return TestHookFails(gate);
}

bool TestHookFails(Gate gate)
{
    if (!(g_serviceHooks.load(std::memory_order_acquire) & kHooksFailures))
        return false;
    {
        std::lock_guard<std::mutex> lock(g_failMutex);
        auto it = g_failures.find(gate);
        if (it == g_failures.end())
            return false;
        g_failures.erase(it);
        if (g_failures.empty())
            g_serviceHooks.fetch_and(~kHooksFailures, std::memory_order_release);
    }
    ReasonFailure("made to fail by the test hook");
    return true;
}

void TraceHostedCall(const char* name)
{
    uint32_t hooks = g_serviceHooks.load(std::memory_order_acquire);
    if (!(hooks & kHooksKnown)) {
        uint32_t trace = TraceEnabled() ? kHooksTrace : 0;
        hooks = g_serviceHooks.fetch_or(kHooksKnown | trace, std::memory_order_acq_rel) | kHooksKnown | trace;
    }
    if (!(hooks & kHooksTrace))
        return; // the call's name serves only the trace
    t_record.call = name;
    t_record.traced = false;
    std::fprintf(stderr, "[kernel] %s\n", name);
}

void FailNextCall(Gate gate)
{
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failures.insert(gate);
    g_serviceHooks.fetch_or(kHooksFailures, std::memory_order_release);
}

void ClearFailures()
{
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failures.clear();
    g_serviceHooks.fetch_and(~kHooksFailures, std::memory_order_release);
}

bool HostFailure()
{
    return Record(errno, nullptr);
}

bool HostFailure(int error)
{
    errno = error;
    return HostFailure();
}

bool ReasonFailure(const char* reason)
{
    return Record(0, reason);
}

const char* LastHostError()
{
    return ReasonText(t_record);
}
