#pragma once

// One short pause of a thread that polls for something another thread is
// about to do: it keeps the processor (a yield could hand it to another
// program for a whole time slice) and tells it that this is a wait.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
