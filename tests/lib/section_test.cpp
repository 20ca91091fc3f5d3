/*
 * Tests a named lock that its owner may enter again, by direct Enter and Leave calls and through
 * the scoped TSectionLock. Threads contend for it to show that it really excludes them.
 */
#include "lib/section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The 40-character name keeps its first 32 characters; one of exactly 32 is kept whole. A null
// name is stored as an empty one.
TEST(Section, NamesAreCutTo32Characters)
{
    struct Case {
        const char* name;
        const char* stored;
    } cases[] = {
        {"ShareObj", "ShareObj"},
        {"", ""},
        {"0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
        {"01234567890123456789012345678901", "01234567890123456789012345678901"},
    };
    for (const auto& c : cases) {
        TSection section(c.name);
        EXPECT_STREQ(section.GetName(), c.stored) << c.name;
    }
    EXPECT_STREQ(TSection().GetName(), "");
    EXPECT_STREQ(TSection(nullptr).GetName(), "");
}

TEST(Section, ReenteredSectionBlocksOthersUntilFullyLeft)
{
    TSection section("Test");
    section.Enter();
    section.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        TSectionLock lock(section);
        entered = true;
    });
    // One of two entries is still held here, so the other thread cannot be in yet, started or not.
    section.Leave();
    EXPECT_FALSE(entered.load());
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(Section, GuardsACounterAcrossThreads)
{
    TSection section("Counter");
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TSectionLock lock(section);
                // A plain increment loses updates when threads overlap; under the lock, 4 * 10000
                // must all count.
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}
