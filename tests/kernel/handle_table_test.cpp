#include "kernel/handle_table.h"
#include "kernel/handles.h"

#include <gtest/gtest.h>

TEST(Handles, TypeTagGuardsEveryUse)
{
    int before = CountHandles();
    uint16_t h = NewHandle(HandleType::File, std::make_shared<int>(7));
    ASSERT_NE(h, 0);
    EXPECT_EQ(CountHandles(), before + 1);
    EXPECT_EQ(*FindHandleAs<int>(h, HandleType::File), 7);
    EXPECT_EQ(FindHandle(h, HandleType::Wait), nullptr);
    EXPECT_EQ(FreeHandle(h, HandleType::Wait), nullptr);
    EXPECT_NE(FreeHandle(h, HandleType::File), nullptr);
    EXPECT_EQ(FindHandle(h, HandleType::File), nullptr);
    EXPECT_EQ(FindHandle(0, HandleType::File), nullptr);
    EXPECT_EQ(CountHandles(), before);
}

TEST(Handles, FreedHandleIsNotReusedAtOnce)
{
    uint16_t a = NewHandle(HandleType::Other, std::make_shared<int>(1));
    FreeHandle(a, HandleType::Other);
    uint16_t b = NewHandle(HandleType::Other, std::make_shared<int>(2));
    EXPECT_NE(a, b);
    FreeHandle(b, HandleType::Other);
}
