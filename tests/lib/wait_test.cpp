/*
 * Exercises TWait and the signals added to it, both with calls on the test's own thread and with
 * threads that wait in the background. A wait returns the fired device after calling its
 * Signalled, so the counter in the test signal shows how often each device was served. Nothing
 * here resets a signal, so once set it keeps firing. The later tests end a wait or a device while
 * a thread may still be blocked in it.
 */
#include "lib/wait.h"

#include "kernel/gates.h"
#include "kernel/service.h"
#include "lib/signal_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// A signal that counts its Signalled calls.
class TCountingSignal : public TSignalDevice {
public:
    void Signalled() override { ++signalled; }
    // Atomic because a dispatch thread raises it while the test reads it.
    std::atomic<int> signalled{0};
};

TEST(Wait, TimeoutZeroWithNothingFired)
{
    TWait wait;
    TCountingSignal signal;
    wait.Add(&signal);
    EXPECT_EQ(wait.WaitTimeout(0), nullptr);
    EXPECT_EQ(wait.Poll(), 0u);
    EXPECT_EQ(signal.signalled.load(), 0);
}

TEST(Wait, FiredDeviceIsReturnedAfterItsSignalled)
{
    TWait wait;
    TCountingSignal signal;
    wait.Add(&signal);
    signal.Signal();
    // Poll gives the device's address as a number and does not call Signalled: after the
    // WaitForever below, the count is 1, not 2.
    EXPECT_EQ(wait.Poll(), reinterpret_cast<uintptr_t>(&signal));
    EXPECT_EQ(wait.WaitForever(), &signal);
    EXPECT_EQ(signal.signalled.load(), 1);
    // The signal is still set, so it is returned and counted again.
    EXPECT_EQ(wait.WaitTimeout(1000), &signal);
    EXPECT_EQ(signal.signalled.load(), 2);
}

TEST(Wait, NoDeviceStarvesAnother)
{
    TWait wait;
    TCountingSignal a, b;
    wait.Add(&a);
    wait.Add(&b);
    a.Signal();
    b.Signal();
    for (int i = 0; i < 10; ++i)
        wait.WaitForever();
    // Both signals stay set, so ten waits must take turns and serve each five times. Returning the
    // first fired device each time would give 10 and 0.
    EXPECT_EQ(a.signalled.load(), 5);
    EXPECT_EQ(b.signalled.load(), 5);
    wait.Remove(&a);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wait.WaitForever(), &b);
}

TEST(Wait, DeletedSignalNeverFiresAgain)
{
    TWait wait;
    auto* signal = new TCountingSignal;
    wait.Add(signal);
    signal->Signal();
    delete signal; // still a member of the wait, and set
    EXPECT_EQ(wait.WaitTimeout(0), nullptr);
    EXPECT_EQ(wait.Poll(), 0u);
}

TEST(Wait, WithoutAKernelWaitEveryCallGivesNull)
{
    // Has to come before the constructor, which is where the kernel wait is requested.
    FailNextCall(Gate::CreateWait);
    TWait wait;
    EXPECT_EQ(wait.GetHandle(), 0u);
    TCountingSignal signal;
    wait.Add(&signal);
    signal.Signal();
    EXPECT_EQ(wait.WaitForever(), nullptr);
    EXPECT_EQ(wait.WaitTimeout(10), nullptr);
    EXPECT_EQ(wait.Poll(), 0u);
    // Leaves no injected failure behind for the tests that follow.
    ClearFailures();
}

TEST(Wait, DeletingAWaitWithAWaiterInsideWakesIt)
{
    for (int i = 0; i < 10; ++i) {
        TCountingSignal signal;
        auto* wait = new TWait;
        wait->Add(&signal);
        std::atomic<bool> started{false};
        auto waiter = std::async(std::launch::async, [&] {
            started = true;
            return wait->WaitForever();
        });
        while (!started)
            std::this_thread::yield();
        // Give the waiter time to block; it is woken whether it is inside the
        // kernel wait already or about to enter it, since the stop is latched.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        delete wait;
        // A bounded wait comes first, so that a waiter which never wakes is reported before get
        // would block on it.
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << i;
        EXPECT_EQ(waiter.get(), nullptr);
    }
}

TEST(Wait, AbortStaysLatched)
{
    TWait wait;
    TCountingSignal signal;
    wait.Add(&signal);
    wait.Abort();
    signal.Signal();
    // The signal is set as well, so this shows that the abort wins over a fired device, and the
    // second call that it is not used up.
    EXPECT_EQ(wait.WaitForever(), nullptr);
    EXPECT_EQ(wait.WaitForever(), nullptr);
}

TEST(Wait, DispatchThreadEndsWithItsWait)
{
    TCountingSignal signal;
    auto* wait = new TWait;
    wait->Add(&signal);
    ASSERT_TRUE(wait->StartThread("dispatch", 0));
    signal.Signal();
    // Gives the dispatch thread up to 10000 sleeps of 1 ms, at least ten seconds, to serve the
    // signal.
    for (int i = 0; i < 10000 && signal.signalled.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(signal.signalled.load(), 0);
    delete wait; // stops the loop and waits until it has left the kernel wait
}

TEST(WaitDevice, PrivateWaitHoldsOnlyTheDevice)
{
    TCountingSignal signal;
    EXPECT_EQ(signal.WaitTimeout(0), nullptr);
    signal.Signal();
    // No Add is needed: the device waits on a private wait of its own and returns itself.
    EXPECT_EQ(signal.WaitForever(), &signal);
    EXPECT_EQ(signal.signalled.load(), 1);
}

TEST(WaitDevice, DeviceThreadCanBeStopped)
{
    TCountingSignal signal;
    ASSERT_TRUE(signal.StartThread("device", 0));
    signal.Signal();
    for (int i = 0; i < 10000 && signal.signalled.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The signal is still set, so the thread's waits keep succeeding; Stop must end the loop even
    // though it never blocks.
    signal.Stop();
    EXPECT_FALSE(signal.IsRunning());
}

TEST(WaitDevice, DeviceThreadEndsWithTheDevice)
{
    // Deleted without a Stop: the thread must end before the signal and the
    // private wait it waits on are destroyed.
    auto* signal = new TSignalDevice;
    ASSERT_TRUE(signal->StartThread("device", 0));
    // Waits until the thread reports that it runs, so the delete meets a live thread.
    for (int i = 0; i < 10000 && !signal->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete signal;
}

} // namespace
