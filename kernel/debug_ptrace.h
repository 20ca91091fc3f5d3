#pragma once
#include <memory>
#include <string>

#include "kernel/debug_target.h"

// Internal to kernel/: debuggees traced with ptrace. One tracer thread per
// debuggee makes every ptrace call; the services hand it their requests.
// Memory goes through /proc/PID/mem.

// Starts the program stopped at its first instruction; null when it cannot
// be started (errno set).
std::shared_ptr<DebugTarget> SpawnTracedProgram(const char* path, const char* arguments, const char* startDirectory);
// A running process that is not traced yet; Attach starts tracing it.
std::shared_ptr<DebugTarget> ProcessTarget(int pid, const std::string& name);
// The host process behind a process target (0 for others).
int TargetProcessId(DebugTarget& target);
