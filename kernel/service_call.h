#pragma once
#include "kernel/gates.h"
#include "kernel/service.h"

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

// Entry check of every service: traces the call when tracing is on and tells
// whether the test hook asked this call to fail (its reason is then recorded).
bool ServiceFails(Gate gate);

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
