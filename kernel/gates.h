#pragma once
#include <cstdint>

// Every kernel service by its gate number, made from kernel/gates.def. The
// hosted kernel uses the table for tracing and for the test hook that makes
// the next call of a service fail.
enum class Gate : uint32_t {
#define VORN_SERVICE(name, number, output) name = number,
#include "kernel/gates.def"
#undef VORN_SERVICE
};

// The service's name, for traces; "?" for a number not in the table.
const char* GateName(Gate gate);
