// Runs until it is killed, counting in a global.
#include "target.h"

volatile unsigned spins;

void _start(void)
{
    for (;;) {
        ++spins;
        sys_sleep_ms(20);
    }
}
