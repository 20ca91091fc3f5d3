#pragma once
#include <string>

// The hosted machine (drives, clock, environment, ports) is described by the
// machine file named by VORN_MACHINE; without one the built-in default serves.

// Test hook: reads another machine file ("" for the built-in default) and lets
// every area that keeps state derived from the machine start again.
void UseMachineFile(const std::string& path);
