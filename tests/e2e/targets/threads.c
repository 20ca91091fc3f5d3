// Starts a second thread, which sets a global and ends; the program waits for
// it and ends with 7.
#include "target.h"

#define CLONE_THREAD_FLAGS 0x00010f00 // CLONE_VM | FS | FILES | SIGHAND | THREAD

static char worker_stack[16384] __attribute__((aligned(16)));
volatile int worker_done;

__attribute__((noinline)) void worker(void)
{
    worker_done = 1;
    sys_exit_thread();
}

void _start(void)
{
    int result;
    // The new thread starts on its own stack after the call and runs worker.
    __asm__ volatile("int $0x80\n\t"
                     "test %%eax, %%eax\n\t"
                     "jnz 1f\n\t"
                     "call *%%esi\n"
                     "1:"
                     : "=a"(result)
                     : "a"(120), "b"(CLONE_THREAD_FLAGS), "c"(worker_stack + sizeof worker_stack), "d"(0),
                       "S"(worker), "D"(0)
                     : "memory");
    for (int i = 0; i < 500 && !worker_done; ++i)
        sys_sleep_ms(10);
    sys_exit(result > 0 && worker_done ? 7 : 1);
}
