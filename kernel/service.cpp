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
std::atomic<bool> g_anyFailure{false}; // lets calls skip the lock when no failure is pending

bool TraceEnabled()
{
    static const bool kEnabled = std::getenv("VORN_TRACE") != nullptr;
    return kEnabled;
}

enum class Output { kKeep, kFlush };

// Services whose output or input would otherwise overtake what the run-time
// still holds for descriptor 1 (the Flush lines of kernel/gates.def).
bool NeedsOutputWritten(Gate gate)
{
    switch (gate) {
#define VORN_SERVICE(name, number, output) \
    case Gate::name:                       \
        return Output::k##output == Output::kFlush;
#include "kernel/gates.def"
#undef VORN_SERVICE
    }
    return false;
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
        std::fprintf(stderr, "[kernel] %s failed: %s\n", record.call, ReasonText(record));
        record.traced = true;
    }
    return false;
}

} // namespace

bool ServiceFails(Gate gate)
{
    if (NeedsOutputWritten(gate))
        FlushRuntimeOutput();
    TraceHostedCall(GateName(gate));
    if (!g_anyFailure.load(std::memory_order_acquire))
        return false;
    {
        std::lock_guard<std::mutex> lock(g_failMutex);
        auto it = g_failures.find(gate);
        if (it == g_failures.end())
            return false;
        g_failures.erase(it);
        g_anyFailure.store(!g_failures.empty(), std::memory_order_release);
    }
    ReasonFailure("made to fail by the test hook");
    return true;
}

void TraceHostedCall(const char* name)
{
    t_record.call = name;
    t_record.traced = false;
    if (TraceEnabled())
        std::fprintf(stderr, "[kernel] %s\n", name);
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
