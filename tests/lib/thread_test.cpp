/*
 * Runs small TThread subclasses through starting, stopping and deletion, with the stop coming
 * before, during and after the run. Execute runs on the new thread and reports through atomics
 * that the test's thread reads. Stop both asks for the end and waits for it, so the flags can be
 * checked right after it returns.
 */
#include "lib/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Polls StopRequested like the programs' thread bodies.
class TPollingThread : public TThread {
public:
    // The thread must end here, while the members that Execute writes still exist; in the base
    // destructor they would already be gone.
    ~TPollingThread() override { Stop(); }
    void Execute() override
    {
        ++executed;
        // The count bounds the loop, so a lost stop request cannot keep the thread alive forever.
        for (int i = 0; i < 100000 && !StopRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    }
    // Becomes true only if this runs after Execute has finished.
    void AfterExecute() override { after = finished.load(); }

    std::atomic<int> executed{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> after{false};
};

// Stops itself from inside Execute.
class TSelfStoppingThread : public TThread {
public:
    ~TSelfStoppingThread() override { Stop(); }
    void Execute() override
    {
        Stop(); // must neither wait for itself nor crash
        sawStop = StopRequested();
    }
    std::atomic<bool> sawStop{false};
};

bool WaitFor(const std::atomic<bool>& flag)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

TEST(Thread, StopWithoutAThreadReturnsAtOnce)
{
    TPollingThread never;
    never.Stop();
    EXPECT_FALSE(never.IsRunning());
    EXPECT_FALSE(never.StopRequested());
    EXPECT_EQ(never.executed.load(), 0);
}

TEST(Thread, StopWaitsUntilExecuteReturned)
{
    TPollingThread t;
    ASSERT_TRUE(t.Start("poller", 5000));
    t.Stop();
    EXPECT_TRUE(t.finished);
    EXPECT_TRUE(t.after);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.StopRequested());
    t.Stop(); // after the end: at once
}

TEST(Thread, StopRightAfterStartNeitherHangsNorSkipsTheRun)
{
    for (int i = 0; i < 200; ++i) {
        auto* t = new TPollingThread;
        ASSERT_TRUE(t->Start("window", 0));
        t->Stop(); // may come before Run begins
        EXPECT_FALSE(t->IsRunning());
        // A stop that comes first must not cancel the run: Execute still enters once and finds the
        // request already set.
        EXPECT_EQ(t->executed.load(), 1) << i;
        delete t;
    }
}

TEST(Thread, DeleteRightAfterStart)
{
    for (int i = 0; i < 200; ++i) {
        auto* t = new TPollingThread;
        ASSERT_TRUE(t->Start("delete", 0));
        delete t; // the destructor stops and waits
    }
}

TEST(Thread, StopFromItsOwnThread)
{
    TSelfStoppingThread t;
    ASSERT_TRUE(t.Start("self", 0));
    ASSERT_TRUE(WaitFor(t.sawStop));
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
}

} // namespace
