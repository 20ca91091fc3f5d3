#pragma once
#include <cstdint>
#include <string>

// The hosted machine (drives, clock, environment, ports) is described by the
// machine file named by VORN_MACHINE; without one the built-in default serves.

// Test hook: reads another machine file ("" for the built-in default) and lets
// every area that keeps state derived from the machine start again.
void UseMachineFile(const std::string& path);

// Hosted-only: the whole number that machine key `key` sets (a program's own
// setting such as `ftp.sessions`), `fallback` when the key is not set. Fails
// with EINVAL when its value is not a number from 0 to 4294967295.
bool GetMachineNumber(const char* key, uint32_t fallback, uint32_t& value);
