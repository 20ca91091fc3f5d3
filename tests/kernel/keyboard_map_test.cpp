/*
 * Reads and changes the keyboard map of a fixture machine. Each switch of the machine must bring
 * back the map that its own settings name, whatever an earlier SetKeyboardMap chose.
 */
#include "kernel/keyboard_map.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Current()
{
    char name[12] = "";
    return GetKeyboardMap(name, sizeof name) ? name : "failed";
}

class KeyboardMapTest : public HardwareMachine {};

TEST_F(KeyboardMapTest, FixtureMaps)
{
    UseFixture("[keyboard]\nmaps = us de fr\nmap = fr\n");
    EXPECT_EQ(Current(), "fr");
    EXPECT_TRUE(SetKeyboardMap("de"));
    EXPECT_EQ(Current(), "de");
    // Names must match exactly, case and spaces included, and a refused name leaves the current
    // map as it was.
    for (const char* other : {"DE", "de ", "xx", ""})
        EXPECT_FALSE(SetKeyboardMap(other)) << other;
    EXPECT_EQ(Current(), "de");

    UseFixture("[keyboard]\nmap = sv\n"); // the current map is known
    EXPECT_TRUE(SetKeyboardMap("us"));
    EXPECT_TRUE(SetKeyboardMap("sv"));
    UseFixture("[keyboard]\nmap = a_map_name_too_long\n");
    EXPECT_EQ(Current(), "a_map_name_");
    UseMachine("hardware = none\n");
    EXPECT_EQ(Current(), "us");
}

} // namespace
