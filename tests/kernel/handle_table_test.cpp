/*
 * Puts shared objects behind 16-bit handles and checks that a handle works only with the type it
 * was made with. The tests share one table and free what they create, so counts are compared with
 * a value taken at the start, not with zero.
 */
#include "kernel/handle_table.h"
#include "kernel/handles.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Handles, TypeTagGuardsEveryUse)
{
    int before = CountHandles();
    uint16_t h = NewHandle(HandleType::kFile, std::make_shared<int>(7));
    ASSERT_NE(h, 0);
    EXPECT_EQ(CountHandles(), before + 1);
    EXPECT_EQ(*FindHandleAs<int>(h, HandleType::kFile), 7);
    EXPECT_EQ(FindHandle(h, HandleType::kWait), nullptr);
    // A free with the wrong type returns null and must leave the entry in place, or the next line
    // could not take the object out.
    EXPECT_EQ(FreeHandle(h, HandleType::kWait), nullptr);
    EXPECT_NE(FreeHandle(h, HandleType::kFile), nullptr);
    EXPECT_EQ(FindHandle(h, HandleType::kFile), nullptr);
    EXPECT_EQ(FindHandle(0, HandleType::kFile), nullptr);
    EXPECT_EQ(CountHandles(), before);
}

TEST(Handles, FreedHandleIsNotReusedAtOnce)
{
    uint16_t a = NewHandle(HandleType::kOther, std::make_shared<int>(1));
    FreeHandle(a, HandleType::kOther);
    uint16_t b = NewHandle(HandleType::kOther, std::make_shared<int>(2));
    EXPECT_NE(a, b);
    FreeHandle(b, HandleType::kOther);
}

TEST(Handles, ManyLiveHandlesKeepTheirObjects)
{
    constexpr int kCount = 5000;
    std::vector<uint16_t> handles;
    for (int i = 0; i < kCount; ++i)
        handles.push_back(NewHandle(HandleType::kOther, std::make_shared<int>(i)));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_NE(handles[i], 0);
        ASSERT_EQ(*FindHandleAs<int>(handles[i], HandleType::kOther), i);
    }
    for (uint16_t handle : handles)
        EXPECT_NE(FreeHandle(handle, HandleType::kOther), nullptr);
}
