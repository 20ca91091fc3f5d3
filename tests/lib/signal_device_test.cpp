/*
 * Tests a signal that stays set until it is reset, first from one thread and then as a handshake
 * between two. A wait returns the device itself when it is set and null when the time runs out.
 */
#include "lib/signal_device.h"

#include "kernel/gates.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(SignalDevice, SetBeforeTheWaitReturnsAtOnce)
{
    TSignalDevice signal;
    ASSERT_NE(signal.GetHandle(), 0u);
    EXPECT_EQ(signal.IsSet(), 0);
    signal.Signal();
    EXPECT_EQ(signal.IsSet(), 1);
    EXPECT_EQ(signal.WaitForever(), &signal);
    EXPECT_EQ(signal.WaitForever(), &signal); // manual reset: still set
    signal.Reset();
    EXPECT_EQ(signal.IsSet(), 0);
    EXPECT_EQ(signal.WaitTimeout(0), nullptr);
}

TEST(SignalDevice, WithoutAKernelSignalTheWaitTimesOut)
{
    // The failure must be armed before construction, which is where the kernel signal is made.
    // Without one, Signal has no effect.
    FailNextCall(Gate::CreateSignal);
    TSignalDevice signal;
    ClearFailures();
    EXPECT_EQ(signal.GetHandle(), 0u);
    signal.Signal();
    EXPECT_EQ(signal.WaitTimeout(20), nullptr);
    EXPECT_EQ(signal.IsSet(), 0);
}

// One thread signals, another waits and resets, many times over.
TEST(SignalDevice, StressSignalAndWait)
{
    constexpr int kRounds = 500;
    TSignalDevice ping, pong;
    auto partner = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (ping.WaitTimeout(10000) != &ping)
                return i;
            // The reset must come before the answer: after pong the main thread may signal ping
            // again, and a late reset would wipe that out and stall both.
            ping.Reset();
            pong.Signal();
        }
        return kRounds;
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Signal();
        ASSERT_EQ(pong.WaitTimeout(10000), &pong) << i;
        pong.Reset();
    }
    EXPECT_EQ(partner.get(), kRounds);
}

} // namespace
