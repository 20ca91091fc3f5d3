/*
 * Flattens the whole HID model into one string, so a test sees missing devices and surplus ones
 * alike. The devices come from a fixture in one test and from a prepared sysfs tree in the other.
 */
#include "kernel/hid.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every device of 0-63 with its lines and the items of reports 0-15.
std::string Devices()
{
    std::string text;
    // Twelve bytes leave room for 11 characters, so "A longer line of text" comes back as "A
    // longer li".
    char line[12];
    for (uint32_t d = 0; d < 64; ++d) {
        uint16_t first = 0;
        uint8_t second = 0;
        if (!GetHidDevice(d, first, second))
            continue;
        text += std::to_string(d) + "=" + std::to_string(first) + "." + std::to_string(second);
        for (uint32_t i = 0; i < 10 && GetHidDeviceText(d, i, line, sizeof line); ++i)
            text += " '" + std::string(line) + "'";
        for (uint32_t r = 0; r < 16; ++r)
            for (auto item : {GetHidInputItem, GetHidOutputItem, GetHidFeatureItem})
                for (uint32_t i = 0; i < 10 && item(d, r, i, line, sizeof line); ++i)
                    text += " r" + std::to_string(r) + ":" + line;
        text += "; ";
    }
    return text;
}

class HidTest : public HardwareMachine {};

TEST_F(HidTest, Fixture)
{
    UseFixture("[hid.device]\nid = 0x1234 5\ntext = Keyboard\ntext = A longer line of text\n"
               "input = 0 Key\ninput = 0 Modifier\noutput = 0 LED\nfeature = 3 Setting\n"
               "[hid.device]\nindex = 9\nid = 1 300\n"
               "[hid.device]\nfeature = 16 x\n");
    // 0x1234 is 4660. The second device's id is refused because 300 does not fit in a byte, which
    // leaves 0.0, and the third has no index and takes 10, the one after 9.
    EXPECT_EQ(Devices(), "0=4660.5 'Keyboard' 'A longer li' r0:Key r0:Modifier r0:LED r3:Setting; 9=0.0; 10=0.0; ");
}

TEST_F(HidTest, HostDevicesHaveNoReports)
{
    WriteRoot("sys/bus/hid/devices/0003:046D:C52B.0001/uevent", "DRIVER=hid-generic\nHID_NAME=Logitech\n");
    WriteRoot("sys/bus/hid/devices/not-a-device/uevent", "HID_NAME=x\n");
    UseHostRoot();
    // The numbers 1 and 3 match the last and first parts of the folder name, 0001 and 0003.
    EXPECT_EQ(Devices(), "0=1.3 'Logitech' 'Vendor: 046'; ");
}

} // namespace
