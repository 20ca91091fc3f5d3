/*
 * Splits text into characters without rejecting malformed input: the lead byte proposes a length,
 * the bytes after it must confirm it, and otherwise one byte stands alone. Counting and prefix
 * measuring both step through Utf8CharLength, so they agree on boundaries.
 */
#include "lib/utf8.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

int32_t Utf8SequenceLength(char lead)
{
    auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

int32_t Utf8CharLength(const char* text, int32_t left)
{
    if (left <= 0)
        return 0;
    int32_t length = Utf8SequenceLength(text[0]);
    // A sequence cut off by the end of the text, such as E2 82 with `left` 2, counts as single
    // bytes.
    if (length == 0 || length > left)
        return 1;
    for (int32_t i = 1; i < length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i])))
            return 1;
    // The second byte rules out overlong forms, surrogates and code points
    // past U+10FFFF.
    auto lead = static_cast<unsigned char>(text[0]);
    auto second = static_cast<unsigned char>(text[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second > 0x8F))
        return 1;
    return length;
}

int32_t Utf8CharCount(const char* text, int32_t length)
{
    int32_t count = 0;
    // Each step is at least 1 while bytes remain, so the loop ends.
    for (int32_t at = 0; at < length; at += Utf8CharLength(text + at, length - at))
        ++count;
    return count;
}

int32_t Utf8PrefixBytes(const char* text, int32_t length, int32_t count)
{
    int32_t at = 0;
    for (int32_t i = 0; i < count && at < length; ++i)
        at += Utf8CharLength(text + at, length - at);
    return at;
}
