// Adds 0 to 4 into a global through a function, prints "done" and ends with
// the sum as its exit code.
#include "target.h"

volatile int counter;

__attribute__((noinline)) int add(int a, int b) { return a + b; }

void _start(void)
{
    for (int i = 0; i < 5; ++i)
        counter = add(counter, i);
    sys_write("done\n", 5);
    sys_exit(counter);
}
