/*
 * Tests wait objects, which block until one of their members is ready and then report the id that
 * member was added with. An id of 0 with a true result means nothing was ready, while a false
 * result means the wait was stopped, closed or not valid. The fixture gives its tests one wait
 * with three signals as members, and a pipe stands in for members that are watched through a file
 * descriptor. The last tests use their own handles to cover bad input and several threads at once.
 */
#include "kernel/waits.h"

#include "kernel/gates.h"
#include "kernel/service.h"
#include "kernel/wait_source.h"
#include "kernel/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace {

// A wait with signals that tests set and reset.
struct WaitFixture : ::testing::Test {
    uint16_t wait = 0;
    uint16_t signals[3] = {};

    void SetUp() override
    {
        ASSERT_TRUE(CreateWait(wait));
        for (uint16_t& s : signals) {
            ASSERT_TRUE(CreateSignal(s));
            // The id is built from the signal handle, so it differs for each signal and cannot be
            // 0, the value that stands for nothing ready.
            ASSERT_TRUE(AddSignalToWait(wait, s, 0x1000u + s));
        }
    }
    void TearDown() override
    {
        // The results are not checked here, because a test may already have closed the wait
        // itself.
        for (uint16_t s : signals)
            DeleteSignal(s);
        CloseWait(wait);
        ClearFailures();
    }
    uintptr_t Id(int i) const { return 0x1000u + signals[i]; }
};

// A pipe as a member through the default readiness check.
struct PipeSource : WaitSource {
    int fds[2] = {-1, -1};
    PipeSource() { EXPECT_EQ(pipe(fds), 0); }
    // The source owns both ends of the pipe, so tests must not close them.
    ~PipeSource() override { close(fds[0]); close(fds[1]); }
    // The read end becomes readable once a byte is in the pipe and stays so until the byte is
    // read.
    int WaitDescriptor() const override { return fds[0]; }
};

TEST_F(WaitFixture, NothingReadyGivesZero)
{
    // Starts at 1 so that the check proves the call wrote the 0.
    uintptr_t id = 1;
    EXPECT_TRUE(PollWait(wait, id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(WaitUntil(wait, 0, id)); // a deadline in the past returns at once
    EXPECT_EQ(id, 0u);
}

TEST_F(WaitFixture, ReadyMemberIsReportedUntilReset)
{
    ASSERT_TRUE(SetSignal(signals[1]));
    // Being reported does not consume a set signal, so three waits in a row must all return it.
    for (int i = 0; i < 3; ++i) {
        uintptr_t id = 0;
        ASSERT_TRUE(WaitForever(wait, id));
        EXPECT_EQ(id, Id(1));
    }
    ASSERT_TRUE(ResetSignal(signals[1]));
    uintptr_t id = 1;
    EXPECT_TRUE(PollWait(wait, id));
    EXPECT_EQ(id, 0u);
}

TEST_F(WaitFixture, ReadyMembersTakeTurns)
{
    for (uint16_t s : signals)
        ASSERT_TRUE(SetSignal(s));
    // Six polls over three ready members must report each one twice. The multiset counts the turns
    // without fixing their order.
    std::multiset<uintptr_t> seen;
    for (int i = 0; i < 6; ++i) {
        uintptr_t id = 0;
        ASSERT_TRUE(PollWait(wait, id));
        seen.insert(id);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen.count(Id(i)), 2u) << i;
}

TEST_F(WaitFixture, StopIsLatched)
{
    // A member is made ready on purpose: the stop must win over it, on the second call as well as
    // the first.
    ASSERT_TRUE(SetSignal(signals[0]));
    ASSERT_TRUE(StopWait(wait));
    for (int i = 0; i < 2; ++i) {
        uintptr_t id = 1;
        EXPECT_FALSE(WaitForever(wait, id));
        EXPECT_EQ(id, 0u);
    }
}

TEST_F(WaitFixture, RemovedMemberIsNotReported)
{
    // The signal stays set, so the 0 from PollWait can only come from the removal.
    ASSERT_TRUE(SetSignal(signals[2]));
    ASSERT_TRUE(RemoveFromWait(wait, Id(2)));
    EXPECT_FALSE(RemoveFromWait(wait, Id(2)));
    uintptr_t id = 1;
    EXPECT_TRUE(PollWait(wait, id));
    EXPECT_EQ(id, 0u);
}

TEST_F(WaitFixture, WaiterWakesWhenSignalIsSet)
{
    // A deferred task would never report ready, so launch::async is needed. The signal stays set,
    // so the waiter returns whether it starts waiting before or after SetSignal.
    auto waiter = std::async(std::launch::async, [&] {
        uintptr_t id = 0;
        WaitForever(wait, id);
        return id;
    });
    ASSERT_TRUE(SetSignal(signals[0]));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), Id(0));
}

TEST_F(WaitFixture, ClosingWakesWaiterInside)
{
    std::atomic<bool> entered{false};
    auto waiter = std::async(std::launch::async, [&] {
        uintptr_t id = 0;
        // Set just before the call, so the close may still come first. The test holds either way,
        // as a closed handle also makes WaitForever return false.
        entered = true;
        return WaitForever(wait, id);
    });
    while (!entered)
        std::this_thread::yield();
    ASSERT_TRUE(CloseWait(wait));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    uintptr_t id;
    EXPECT_FALSE(WaitForever(wait, id)); // the handle is gone
}

TEST_F(WaitFixture, PipeMemberIsReadyWhileDataIsThere)
{
    auto source = std::make_shared<PipeSource>();
    ASSERT_TRUE(JoinWait(wait, 77, source));
    uintptr_t id = 1;
    EXPECT_TRUE(PollWait(wait, id));
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(write(source->fds[1], "x", 1), 1);
    EXPECT_TRUE(WaitForever(wait, id));
    EXPECT_EQ(id, 77u);
    char c;
    // Reading the only byte empties the pipe, which ends the readiness without any call on the
    // wait.
    ASSERT_EQ(read(source->fds[0], &c, 1), 1);
    EXPECT_TRUE(PollWait(wait, id));
    EXPECT_EQ(id, 0u);
}

TEST(Waits, BadHandlesAndFailures)
{
    uintptr_t id = 5;
    EXPECT_FALSE(WaitForever(0, id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(PollWait(0xFFFF, id));
    EXPECT_FALSE(StopWait(0));
    EXPECT_FALSE(CloseWait(0));
    uint16_t signal = 0;
    ASSERT_TRUE(CreateSignal(signal));
    EXPECT_FALSE(WaitForever(signal, id)); // a signal handle is not a wait
    DeleteSignal(signal);
    // The injected failure hits the CreateWait below, which must also replace the 9 with 0.
    FailNextCall(Gate::CreateWait);
    uint16_t wait = 9;
    EXPECT_FALSE(CreateWait(wait));
    EXPECT_EQ(wait, 0u);
}

// Setters and waiters on several threads: every waiter sees each of its
// wake-ups, and nothing hangs.
TEST(Waits, StressSettersAndWaiters)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    uint16_t wait = 0, signal = 0;
    ASSERT_TRUE(CreateWait(wait));
    ASSERT_TRUE(CreateSignal(signal));
    ASSERT_TRUE(AddSignalToWait(wait, signal, 1));
    std::atomic<int> woken{0};
    std::vector<std::future<void>> waiters;
    for (int t = 0; t < kThreads; ++t)
        waiters.push_back(std::async(std::launch::async, [&] {
            for (int r = 0; r < kRounds; ++r) {
                uintptr_t id = 0;
                // Leaving early keeps woken below 4 * 300 = 1200, so a failed wait shows up in the
                // final count.
                if (!WaitForever(wait, id))
                    return;
                if (id == 1)
                    ++woken;
            }
        }));
    auto setter = std::async(std::launch::async, [&] {
        // One pulse may wake several waiters or none, so the number of pulses alone cannot
        // guarantee 1200 wake-ups. The loop stops early once they have all been counted.
        for (int r = 0; r < kRounds * kThreads && woken < kRounds * kThreads; ++r) {
            SetSignal(signal);
            std::this_thread::yield();
            ResetSignal(signal);
        }
        SetSignal(signal); // the level stays up, so every waiter finishes
    });
    for (auto& w : waiters)
        ASSERT_EQ(w.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The setter still uses the signal, so it must finish before the signal is deleted.
    setter.get();
    EXPECT_EQ(woken.load(), kRounds * kThreads);
    DeleteSignal(signal);
    CloseWait(wait);
}

} // namespace
