/*
 * Feeds events into the kernel's keyboard queue with PutKeyEvent and checks how TKeyboardDevice
 * hands them out again. Bit 0x8000 in the code marks a release, and neither releases nor modifier
 * keys count as keys. HasKey, PeekKey and ReadKey look for real keys and pass over the rest,
 * ReadEvent takes single events with all their values, and Signalled delivers events to the
 * installed handlers or filter.
 */
#include "lib/keyboard_device.h"

#include "kernel/keyboard.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

constexpr int kShift = 0x10;

class KeyboardDevice : public ::testing::Test {
protected:
    // Events enter through a free function and not through this object, so the queue is emptied
    // before and after each test to keep leftovers out of the next one.
    void SetUp() override { keyboard.Flush(); }
    void TearDown() override { keyboard.Flush(); }
    static void Put(int code, int vk) { PutKeyEvent(static_cast<uint16_t>(code), 0, static_cast<uint8_t>(vk), 0); }
    TKeyboardDevice keyboard;
};

TEST_F(KeyboardDevice, OpenAndActiveFromTheStart)
{
    EXPECT_TRUE(keyboard.IsOpen());
    EXPECT_TRUE(keyboard.IsActive());
    EXPECT_EQ(keyboard.Query(), 0);
}

TEST_F(KeyboardDevice, HasKeySkipsModifiersAndReleases)
{
    Put(0, kShift);
    Put(0x8000, kShift);
    Put('a', Vk::Character);
    EXPECT_EQ(keyboard.HasKey(), 1);
    EXPECT_EQ(keyboard.PeekKey(), Vk::Character);
    int code, shift, vk, scan;
    ASSERT_EQ(keyboard.ReadEvent(code, shift, vk, scan), 1);
    EXPECT_EQ(code, 'a');
    // Nothing is left once 'a' has been read, so the modifier press and release in front of it
    // were dropped by the look for a key, not just skipped.
    EXPECT_EQ(keyboard.PeekEvent(code, shift, vk, scan), 0);
    EXPECT_EQ(keyboard.HasKey(), 0);
}

TEST_F(KeyboardDevice, ReleaseOfARealKeyIsNoKey)
{
    Put(0x8000 | 'b', Vk::Character);
    EXPECT_EQ(keyboard.PeekKey(), 0);
    EXPECT_EQ(keyboard.HasKey(), 0);
    Put(0x8000 | 'b', Vk::Character);
    Put('\r', Vk::Enter);
    EXPECT_EQ(keyboard.ReadKey(), Vk::Enter);
}

TEST_F(KeyboardDevice, IsKeyEventTable)
{
    struct Case {
        int code;
        int vk;
        int expected;
    };
    // The release bit or a modifier's vk gives 0. A code of 0 alone does not, as F1 and Enter
    // show. The character '[' has the code 0x5B, the same number as a vk that is refused two
    // entries earlier, and still counts because its vk is Character.
    const Case cases[] = {
        {'a', Vk::Character, 1}, {0x8000 | 'a', Vk::Character, 0}, {0, 0x10, 0}, {0, 0xA5, 0},
        {0, 0x5B, 0}, {0, Vk::F1, 1}, {'[', Vk::Character, 1}, {0, Vk::Enter, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKeyboardDevice::IsKeyEvent(c.code, c.vk), c.expected) << c.code << " " << c.vk;
}

TEST_F(KeyboardDevice, PutKeyEncodesTheKey)
{
    // The low byte 0x41 becomes the vk, the scan code and the upper byte of the code, giving
    // 0x4100, while the whole value 0x1C41 is passed on as the shift state.
    keyboard.PutKey(0x1C41);
    int code, shift, vk, scan;
    ASSERT_EQ(keyboard.ReadEvent(code, shift, vk, scan), 1);
    EXPECT_EQ(code, 0x4100);
    EXPECT_EQ(shift, 0x1C41);
    EXPECT_EQ(vk, 0x41);
    EXPECT_EQ(scan, 0x41);
}

// With the queue empty ReadKey blocks on its wait until a key comes; once the
// test's own standard input has ended it returns 0 instead of waiting for ever.
TEST_F(KeyboardDevice, ReadKeyWaitsForAKeyOrTheEnd)
{
    int code, shift, vk, scan;
    keyboard.PeekEvent(code, shift, vk, scan); // looks at standard input once
    const bool atEnd = KeyboardAtEnd();
    auto reader = std::async(std::launch::async, [&] { return keyboard.ReadKey(); });
    if (atEnd) {
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.get(), 0);
        return;
    }
    // The modifier press must not end the wait; ReadKey returns only for the function key that
    // follows.
    Put(0, kShift);
    Put(0, Vk::F1 + 2);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), Vk::F1 + 2);
}

TEST_F(KeyboardDevice, SignalledWithHandlersAndFilter)
{
    // The handlers are lambdas without captures, so they can reach the log only if it has static
    // storage. It then outlives the test and has to be cleared on entry.
    static std::string log;
    log.clear();
    keyboard.SetKeyPressedHandler([](TKeyboardDevice*, int code, int, int vk, int scan) {
        log += "press:" + std::to_string(code) + "/" + std::to_string(vk) + "/" + std::to_string(scan) + " ";
    });
    keyboard.SetKeyReleasedHandler([](TKeyboardDevice*, int code, int, int, int) {
        log += "release:" + std::to_string(code) + " ";
    });
    // The press is queued with bit 0x80 set in its scan code but reaches the handler as 45, which
    // is 0x2D, so that bit is removed on the way.
    PutKeyEvent('x', 0, Vk::Character, 0x80 | 0x2D);
    PutKeyEvent(0x8000 | 'x', 0, Vk::Character, 0x2D);
    keyboard.Signalled();
    keyboard.Signalled();
    EXPECT_EQ(log, "press:120/255/45 release:120 ");

    keyboard.SetKeyPressedHandler(nullptr);
    keyboard.SetKeyReleasedHandler(nullptr);
    keyboard.SetKeyFilter([](TKeyboardDevice*, int) { return 1; });
    Put('y', Vk::Character);
    Put('z', Vk::Character);
    keyboard.Signalled(); // swallows one real key per signal
    int code, shift, vk, scan;
    ASSERT_EQ(keyboard.PeekEvent(code, shift, vk, scan), 1);
    EXPECT_EQ(code, 'z');
}

} // namespace
