/*
 * Checks signals as flags that stay set until they are reset, on their own and as members of
 * waits. A wait that sees a set signal does not use it up, so one signal can end several waits,
 * each reporting the id it was added with.
 */
#include "kernel/signals.h"

#include "kernel/gates.h"
#include "kernel/service.h"
#include "kernel/waits.h"

#include <gtest/gtest.h>

namespace {

TEST(Signals, SetAndResetTable)
{
    struct Step {
        const char* action;
        bool expected;
    };
    // Setting or resetting twice is no error and changes nothing, and a signal that was reset can
    // be set again.
    const Step steps[] = {
        {"none", false}, {"set", true}, {"set", true}, {"reset", false}, {"reset", false}, {"set", true},
    };
    uint16_t signal = 0;
    ASSERT_TRUE(CreateSignal(signal));
    for (const Step& step : steps) {
        if (std::string(step.action) == "set") {
            ASSERT_TRUE(SetSignal(signal));
        } else if (std::string(step.action) == "reset") {
            ASSERT_TRUE(ResetSignal(signal));
        }
        // Starts as the opposite of the expected value, so IsSignalSet must really write its
        // answer.
        bool set = !step.expected;
        ASSERT_TRUE(IsSignalSet(signal, set));
        EXPECT_EQ(set, step.expected) << step.action;
    }
    ASSERT_TRUE(DeleteSignal(signal));
    bool set;
    EXPECT_FALSE(IsSignalSet(signal, set));
    EXPECT_FALSE(SetSignal(signal));
    EXPECT_FALSE(DeleteSignal(signal));
}

TEST(Signals, OneSignalWakesEveryWaitItBelongsTo)
{
    uint16_t signal = 0, first = 0, second = 0;
    ASSERT_TRUE(CreateSignal(signal));
    ASSERT_TRUE(CreateWait(first));
    ASSERT_TRUE(CreateWait(second));
    ASSERT_TRUE(AddSignalToWait(first, signal, 11));
    ASSERT_TRUE(AddSignalToWait(second, signal, 22));
    // Set before waiting, so that WaitForever finds it at once; otherwise this single thread would
    // hang.
    ASSERT_TRUE(SetSignal(signal));
    uintptr_t id = 0;
    EXPECT_TRUE(WaitForever(first, id));
    EXPECT_EQ(id, 11u);
    EXPECT_TRUE(WaitForever(second, id));
    EXPECT_EQ(id, 22u);
    // Deleting the signal leaves the waits working.
    ASSERT_TRUE(DeleteSignal(signal));
    EXPECT_TRUE(CloseWait(first));
    EXPECT_TRUE(CloseWait(second));
}

TEST(Signals, FailedCreateLeavesZero)
{
    FailNextCall(Gate::CreateSignal);
    // A value other than 0 shows that the failed call itself clears the handle.
    uint16_t signal = 7;
    EXPECT_FALSE(CreateSignal(signal));
    EXPECT_EQ(signal, 0u);
    uint16_t wait = 0;
    ASSERT_TRUE(CreateWait(wait));
    // The 0 left by a failed creation is refused as a signal.
    EXPECT_FALSE(AddSignalToWait(wait, 0, 1));
    CloseWait(wait);
}

} // namespace
