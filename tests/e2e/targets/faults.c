// Stops on its own breakpoint instruction, then writes through a null pointer.
#include "target.h"

volatile int reached;

void _start(void)
{
    __asm__ volatile("own_break: int3");
    reached = 1;
    *(volatile int*)0 = 1;
    sys_exit(3);
}
