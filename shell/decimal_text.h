#pragma once
#include <cstdint>

// Room WriteDecimal needs beyond the width: a sign and 19 digits.
constexpr int kDecimalDigits = 20;

// Writes `value` in decimal, right-aligned in at least `width` characters and
// filled with `fill`, as printf's "%0*lld" ('0') and "%*lld" (' ') write it;
// returns the end of what was written (no NUL is added). Formatting fields
// this way costs a fraction of a printf call, which matters once a line per
// directory entry is made.
char* WriteDecimal(char* at, int64_t value, int width, char fill);
