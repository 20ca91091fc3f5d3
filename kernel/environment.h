#pragma once
#include <cstdint>

// Environment: one store of variables per process, which both open services
// reach, so a variable set through one handle is seen through the other. It
// starts from the machine file's `env.NAME = value` keys (not from the host
// environment) and keeps its variables in the order they were first set.
// Names are case-sensitive, not empty, and hold no '='.

bool OpenProcessEnvironment(uint16_t& handle);
bool OpenSystemEnvironment(uint16_t& handle);
bool CloseEnvironment(uint16_t handle);
// Adds the variable or replaces its value; a null value removes it.
bool SetEnvironmentVariable(uint16_t handle, const char* name, const char* value);
// Fails when the variable does not exist.
bool DeleteEnvironmentVariable(uint16_t handle, const char* name);
// Copies the value, cut to size - 1 bytes, with a NUL into `buffer`. Fails
// when the variable does not exist or `size` is 0.
bool FindEnvironmentVariable(uint16_t handle, const char* name, char* buffer, uint32_t size);
// Writes the block "NAME=value\0...\0" (an empty store gives a single NUL)
// into `buffer`. Only whole variables that fit are written; the block always
// ends with its NUL. Fails when `size` is 0.
bool ReadEnvironment(uint16_t handle, char* buffer, uint32_t size);
