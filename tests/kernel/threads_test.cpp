/*
 * Checks how a requested stack size becomes the one used, and that started threads run their entry
 * with the argument given.
 */
#include "kernel/thread_stack.h"
#include "kernel/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Threads, StackSizesAreRoundedAndRaised)
{
    const uint32_t minimum = ThreadStackSize(0);
    EXPECT_GE(minimum, 64u * 1024);
    EXPECT_EQ(minimum % 4096, 0u);
    struct Case {
        uint32_t requested;
        uint32_t expected;
    };
    // Sizes go up to the next multiple of 4096. Rounding 0xFFFFFFFF that way in 32 bits would wrap
    // to 0.
    const Case cases[] = {
        {1, minimum},
        {5000, minimum},
        {minimum, minimum},
        {minimum + 1, minimum + 4096},
        {minimum + 4096, minimum + 4096},
        {0xFFFFFFFFu, 0x40000000u}, // absurd requests are capped, not wrapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadStackSize(c.requested), c.expected) << c.requested;
}

TEST(Threads, StartRunsTheEntryWithItsArgument)
{
    // Static, because the threads are never joined and one may still run after the deadline has
    // ended the test.
    static std::atomic<int> runs{0};
    auto entry = [](void* raw) { runs += *static_cast<int*>(raw); };
    static int one = 1;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(BeginThread(entry, &one, "a-thread-name-longer-than-the-host-allows", 2, 5000));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs.load() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(runs.load(), 20);
    EXPECT_FALSE(BeginThread(nullptr, nullptr, "x", 2, 0));
}

} // namespace
