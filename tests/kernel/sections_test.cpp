/*
 * Checks sections, which are re-entrant locks known by 32-bit handles, through their life of
 * create, enter, leave and delete. Each call reports failure by returning false, and a section is
 * free for other threads only after as many leaves as enters. The first tests use one or two
 * threads to pin down these rules; the later ones add contention, a large number of handles, and
 * creation from many threads at once.
 */
#include "kernel/sections.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

TEST(Sections, CreateEnterLeaveDelete)
{
    uint32_t handle = 0;
    ASSERT_TRUE(CreateNamedSection("Test", handle));
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(EnterSection(handle));
    EXPECT_TRUE(LeaveSection(handle));
    EXPECT_FALSE(LeaveSection(handle)); // not held any more
    EXPECT_TRUE(DeleteSection(handle));
    // A deleted handle must be refused, not waited on.
    EXPECT_FALSE(EnterSection(handle));
    EXPECT_FALSE(DeleteSection(handle));
}

TEST(Sections, InvalidHandlesFail)
{
    for (uint32_t handle : {0u, 0xFFFFFFFFu, 0x7FFFFFF0u}) {
        EXPECT_FALSE(EnterSection(handle)) << handle;
        EXPECT_FALSE(LeaveSection(handle)) << handle;
        EXPECT_FALSE(DeleteSection(handle)) << handle;
    }
}

TEST(Sections, FailureHookFailsCreation)
{
    uint32_t handle = 0;
    FailNextCall(Gate::CreateNamedSection);
    EXPECT_FALSE(CreateNamedSection("x", handle));
    // A failed creation leaves no handle behind that could be taken for a real one.
    EXPECT_EQ(handle, 0u);
    // Named and plain creation have separate gates. The hook fires once, so the second
    // CreateSection succeeds.
    FailNextCall(Gate::CreateSection);
    EXPECT_FALSE(CreateSection(handle));
    ASSERT_TRUE(CreateSection(handle));
    EXPECT_TRUE(DeleteSection(handle));
}

TEST(Sections, OnlyTheHolderMayLeave)
{
    uint32_t handle = 0;
    ASSERT_TRUE(CreateSection(handle));
    ASSERT_TRUE(EnterSection(handle));
    // Starts as true so that only a refused LeaveSection in the other thread can clear it.
    bool otherLeft = true;
    std::thread other([&] { otherLeft = LeaveSection(handle); });
    other.join();
    EXPECT_FALSE(otherLeft);
    EXPECT_TRUE(LeaveSection(handle));
    EXPECT_TRUE(DeleteSection(handle));
}

TEST(Sections, ReentryNeedsAsManyLeaves)
{
    uint32_t handle = 0;
    ASSERT_TRUE(CreateSection(handle));
    ASSERT_TRUE(EnterSection(handle));
    ASSERT_TRUE(EnterSection(handle));
    std::atomic<bool> entered{false};
    // The section is already held twice when this thread starts, so it cannot set entered before
    // the second leave.
    std::thread other([&] {
        EnterSection(handle);
        entered = true;
        LeaveSection(handle);
    });
    EXPECT_TRUE(LeaveSection(handle));
    // Timing cannot make this fail by mistake: as long as one level is held, the other thread
    // stays outside.
    EXPECT_FALSE(entered.load()); // still held once
    EXPECT_TRUE(LeaveSection(handle));
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_TRUE(DeleteSection(handle));
}

TEST(Sections, ExcludeOtherThreads)
{
    uint32_t handle = 0;
    ASSERT_TRUE(CreateSection(handle));
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    long counter = 0; // guarded by the section only
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Entering twice tests re-entry under contention; with a single leave the other
                // threads would never get in.
                EnterSection(handle);
                EnterSection(handle);
                // fetch_add returns the value from before, so anything but 0 means that another
                // thread is inside too.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                ++counter;
                inside.fetch_sub(1);
                LeaveSection(handle);
                LeaveSection(handle);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap.load());
    // 8 threads times 20000 rounds make 160000. The counter is not atomic, so lost updates from a
    // leaky lock would tend to show here.
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
    EXPECT_TRUE(DeleteSection(handle));
}

TEST(Sections, NeverRunOutAndReuseDeleted)
{
    // More sections than a 16-bit handle table could hold.
    constexpr int kCount = 200000;
    std::vector<uint32_t> handles(kCount);
    std::set<uint32_t> distinct;
    for (auto& handle : handles) {
        ASSERT_TRUE(CreateSection(handle));
        distinct.insert(handle);
    }
    // The set drops duplicates, so an equal size proves that no handle was given out twice.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCount));
    EXPECT_GT(*distinct.rbegin(), 0xFFFFu);
    // Every handle has a section of its own: deleting every other one leaves
    // the rest usable.
    for (int i = 0; i < kCount; i += 2)
        ASSERT_TRUE(DeleteSection(handles[i]));
    for (int i = 0; i < kCount; ++i) {
        // The loop above deleted the even indexes, so entering must work for exactly the odd ones.
        ASSERT_EQ(EnterSection(handles[i]), i % 2 == 1) << i;
        if (i % 2 == 1) {
            ASSERT_TRUE(LeaveSection(handles[i]));
            ASSERT_TRUE(DeleteSection(handles[i]));
        }
    }
    uint32_t again = 0;
    ASSERT_TRUE(CreateSection(again));
    // By now all the handles are deleted, and a new section must take one of those numbers instead
    // of a fresh one.
    EXPECT_EQ(distinct.count(again), 1u);
    EXPECT_TRUE(EnterSection(again));
    EXPECT_TRUE(LeaveSection(again));
    EXPECT_TRUE(DeleteSection(again));
}

TEST(Sections, CreateAndDeleteFromManyThreads)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                uint32_t handle = 0;
                // The chain stops at the first step that fails, so a round adds at most one
                // failure and never enters a section it could not create.
                if (!CreateSection(handle) || !EnterSection(handle) || !LeaveSection(handle) || !DeleteSection(handle))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
