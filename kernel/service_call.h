#pragma once
#include "kernel/gates.h"
#include "kernel/runtime_io.h"
#include "kernel/service.h"

#include <atomic>
#include <cstdint>

// Internal to kernel/: how a service starts and how it records why it failed.
//
// A service starts with
//     if (ServiceFails(Gate::OpenFile))
//         return false;
// and every way it fails records a reason that LastHostError() shows and
// VORN_TRACE prints after the call's name:
//     return HostFailure();        // a host call failed: errno
//     return HostFailure(EINVAL);  // the kernel refuses: an errno-like reason
// A handle that is missing or of another kind is looked up through
// kernel/handle_lookup.h, which records EBADF.

// Services whose output or input would otherwise overtake what the run-time
// still holds for descriptor 1 (the Flush lines of kernel/gates.def).
constexpr bool NeedsOutputWritten(Gate gate)
{
    switch (gate) {
#define VORN_SERVICE(name, number, output) \
    case Gate::name:                       \
        return #output[0] == 'F';
#include "kernel/gates.def"
#undef VORN_SERVICE
    }
    return false;
}

// Whether calls need more than their own work: VORN_TRACE was looked at
// (until then every call takes the slow path), tracing is on, failures are
// pending.
constexpr uint32_t kHooksKnown = 1;
constexpr uint32_t kHooksTrace = 2;
constexpr uint32_t kHooksFailures = 4;
extern std::atomic<uint32_t> g_serviceHooks;

// The entry check's slow path: traces the call and serves the test hook.
bool ServiceHooksFail(Gate gate);
// The test hook alone, for a hosted call that does the work of `gate` (a copy
// reads and writes): whether a failure of it is pending, which this call then
// takes (its reason recorded).
bool TestHookFails(Gate gate);

// Entry check of every service: traces the call when tracing is on and tells
// whether the test hook asked this call to fail (its reason is then recorded).
// Without tracing or a pending failure it costs one load.
inline bool ServiceFails(Gate gate)
{
    if (NeedsOutputWritten(gate))
        FlushRuntimeOutput();
    if (g_serviceHooks.load(std::memory_order_acquire) == kHooksKnown)
        return false;
    return ServiceHooksFail(gate);
}

// The same trace for a hosted call that has no gate (RtOpen, IsSameFile, ...),
// so that a failure it records is shown under its own name.
void TraceHostedCall(const char* name);

// Records errno as the reason of this thread's failed call and returns false,
// so a service can end with `return HostFailure();`.
bool HostFailure();
// The same for a failure the hosted kernel finds itself: sets errno to `error`
// first.
bool HostFailure(int error);
// The same for a reason that is no host error; `reason` lives for the whole run.
bool ReasonFailure(const char* reason);
