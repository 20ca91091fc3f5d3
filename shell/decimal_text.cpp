#include "shell/decimal_text.h"

char* WriteDecimal(char* at, int64_t value, int width, char fill)
{
    char digits[kDecimalDigits];
    int count = 0;
    // The magnitude in unsigned arithmetic, so that the lowest value has one.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = count + (value < 0 ? 1 : 0);
    // printf puts the sign before zeros but after blanks.
    if (value < 0 && fill == '0')
        *at++ = '-';
    for (; length < width; ++length)
        *at++ = fill;
    if (value < 0 && fill != '0')
        *at++ = '-';
    while (count > 0)
        *at++ = digits[--count];
    return at;
}
