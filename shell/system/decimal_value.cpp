/*
 * Lets strtol do the parsing and clamps its long to int, since long can be wider than int.
 */
#include "shell/system/decimal_value.h"

#include <climits>
#include <cstdlib>

int DecimalValue(const char* text)
{
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
