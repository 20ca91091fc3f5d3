#pragma once
#include "kernel/gates.h"

// What the programs and their tests see of every service besides its result:
// the test hook that makes a call fail, and the reason of a failure.

// Test hook: the next call of `gate` (in any thread) fails without effect.
void FailNextCall(Gate gate);
// Removes every pending failure.
void ClearFailures();

// The reason of this thread's last failed service, as text ("" when none).
const char* LastHostError();
