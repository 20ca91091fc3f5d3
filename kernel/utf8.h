#pragma once
#include <cstddef>
#include <cstdint>

// Internal to kernel/: the UTF-8 rules shared by the console and the path
// resolver.

// Length of the well-formed UTF-8 sequence at `text` (at most `left` bytes;
// 1 for an ASCII byte), 0 when there is none. Overlong forms, surrogates and
// code points past U+10FFFF are not well formed.
size_t Utf8Length(const unsigned char* text, size_t left);

// The UTF-8 form of `code` (at most U+10FFFF) into `out`, which has room for
// 4 bytes; returns its length.
int EncodeUtf8(uint32_t code, unsigned char* out);
