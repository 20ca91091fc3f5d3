#pragma once
#include "kernel/gates.h"

// Entry check of every hosted service: traces the call when tracing is on and
// reports whether the test hook asked this call to fail. A service starts with
//     if (ServiceFails(Gate::OpenFile)) return false;
bool ServiceFails(Gate gate);

// Test hook: the next call of `gate` (in any thread) fails without effect.
void FailNextCall(Gate gate);
// Removes every pending failure.
void ClearFailures();

// Records the host error (errno) of a failed service for messages and returns
// false, so a service can end with `return HostFailure();`.
bool HostFailure();
// The same for a failure the hosted kernel finds itself: sets errno to `error`
// first.
bool HostFailure(int error);
// The reason of this thread's last failed service, as text ("" when none).
const char* LastHostError();
