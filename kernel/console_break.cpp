/*
 * Turns SIGINT into a flag and a readable eventfd, so that Ctrl-C cuts a wait short instead of
 * ending the program. The handler raises both, a wait polls the eventfd beside its own descriptor,
 * and clearing resets both. While the eventfd number is -1 the break is not caught, and waits
 * return at once.
 */
#include "kernel/console_break.h"
#include "kernel/console_break_wait.h"

#include "kernel/host_event.h"
#include "kernel/service_call.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace {

// Plain values, so that the signal handler may use them.
std::atomic<bool> g_pending{false};
std::atomic<int> g_breakFd{-1}; // the eventfd, readable while the flag is set

// Never destroyed: the handler may still raise it while the program ends.
HostEvent& BreakEvent()
{
    static HostEvent* event = new HostEvent;
    return *event;
}

void OnBreak(int)
{
    // The handler may run between a failed call and the reading of its errno, and write can change
    // errno.
    int saved = errno;
    g_pending.store(true);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(g_breakFd.load(), &one, sizeof one);
    errno = saved;
}

uint64_t MonotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

bool CatchConsoleBreak()
{
    TraceHostedCall("CatchConsoleBreak");
    if (g_breakFd.load() < 0) {
        if (!BreakEvent().Open())
            return HostFailure();
        // Stored before the handler is installed, so OnBreak finds a real descriptor. A second
        // call keeps the open one.
        g_breakFd.store(BreakEvent().Fd());
    }
    struct sigaction action{};
    action.sa_handler = OnBreak;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGINT, &action, nullptr) == 0 || HostFailure();
}

bool ConsoleBreakPending()
{
    return g_pending.load();
}

bool ClearConsoleBreak()
{
    TraceHostedCall("ClearConsoleBreak");
    g_pending.store(false);
    if (g_breakFd.load() >= 0)
        BreakEvent().Lower();
    return true;
}

bool CatchesConsoleBreak()
{
    return g_breakFd.load() >= 0;
}

bool WaitUnlessBreak(int fd, uint64_t deadline)
{
    int breakFd = g_breakFd.load();
    if (breakFd < 0)
        return true;
    pollfd watched[2] = {{breakFd, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        // Tested before the deadline, so a break that is already pending wins even when the
        // deadline has passed.
        if (g_pending.load())
            return HostFailure(EINTR);
        uint64_t now = MonotonicNow();
        if (now >= deadline)
            return true;
        uint64_t left = deadline - now;
        // 2500000000 ns left gives 2 s and 500000000 ns.
        timespec timeout{static_cast<time_t>(left / 1000000000u), static_cast<long>(left % 1000000000u)};
        bool forever = deadline == std::numeric_limits<uint64_t>::max();
        int ready = ::ppoll(watched, fd >= 0 ? 2 : 1, forever ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            return HostFailure();
        if (ready > 0 && (watched[0].revents & POLLIN))
            return HostFailure(EINTR);
        // Any event counts, also a hang-up or an error. After a time-out or EINTR the loop works
        // out the time left anew.
        if (ready > 0 && watched[1].revents)
            return true;
    }
}
