#pragma once
#include <cstdint>

// Characters of text as the console shows them: a well-formed UTF-8 sequence
// is one character, and any other byte is a character of its own (shown with
// its code page glyph). Overlong forms, surrogates and code points past
// U+10FFFF are not well formed.

// Bytes of the character at `text`: 1 to 4, never more than `left`; 0 when
// `left` is 0.
int32_t Utf8CharLength(const char* text, int32_t left);
// The length of the sequence that byte `lead` starts (2 to 4), 0 for a byte
// that starts none (ASCII, a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF).
int32_t Utf8SequenceLength(char lead);
// Characters in the `length` bytes at `text`.
int32_t Utf8CharCount(const char* text, int32_t length);
// Bytes of the first `count` characters of the `length` bytes at `text`
// (all of them when there are fewer).
int32_t Utf8PrefixBytes(const char* text, int32_t length, int32_t count);
