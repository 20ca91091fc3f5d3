// A long run of simple instructions for stepping, then a loop over a
// function for breakpoint hits; ends with 0.
#include "target.h"

volatile int total;

__attribute__((noinline)) void hit(int i) { total += i; }

void _start(void)
{
    for (int i = 0; i < 1000000; ++i)
        hit(i);
    sys_exit(0);
}
