#pragma once
#include <cstdint>

// The run-time's resource loaders (module 0 is the running program).

// String resource `id` converted from UTF-16 to UTF-8 into `buffer`: a
// surrogate pair gives one character, a lone surrogate is dropped, and a
// character whose UTF-8 form no longer fits in `size` bytes is skipped while
// the conversion goes on with the next. No terminator is written. The number
// of bytes written; 0 for a missing resource.
int LoadStringResource(uint32_t module, uint32_t id, char* buffer, int size);

// Copies at most `max` bytes of raw data resource `id`; the number copied, 0
// for a missing resource.
int LoadBinaryResource(uint32_t module, uint32_t id, void* buffer, int max);
