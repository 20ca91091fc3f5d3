// System calls of a freestanding 32-bit Linux program.
#pragma once

static inline int sys_call3(int number, int a, int b, int c)
{
    int result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}

// Ends every thread of the program.
static inline void sys_exit(int code)
{
    for (;;)
        sys_call3(252, code, 0, 0);
}

// Ends the calling thread only.
static inline void sys_exit_thread(void)
{
    for (;;)
        sys_call3(1, 0, 0, 0);
}

static inline int sys_write(const char* text, int length) { return sys_call3(4, 1, (int)text, length); }

static inline void sys_sleep_ms(int milliseconds)
{
    int time[2] = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    sys_call3(162, (int)time, 0, 0);
}
