#pragma once

// The decimal number at the start of `text` as the system commands read
// their numbers: leading blanks skipped, an optional sign, the digits up to
// the first other character; 0 when there are none. A number beyond the
// range of int stops at its end.
int DecimalValue(const char* text);
