/*
 * Checks the USB layer at two levels: splitting a raw blob into a device descriptor and its
 * configurations, and reading descriptors back from opened devices. The byte builders feed the
 * split cases and the fake host tree, while the other device test spells its bytes out in fixture
 * text. Both device tests follow the same path: open by controller and port, read through the
 * handle with control requests, then close.
 */
#include "kernel/usb.h"

#include "kernel/usb_descriptors.h"
#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A device descriptor with `configurations` configurations, then the
// configuration blobs.
Bytes Device(uint8_t configurations)
{
    // The first byte is the length 18 and the second the type 1. The last byte is the
    // configuration count, which a test may set to more or fewer than the configurations that
    // follow.
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x6D, 0x04, 0x2B, 0xC5, 0x10, 0x01, 1, 2, 3, configurations};
}

Bytes Configuration(uint16_t total, uint8_t fill = 0)
{
    // total must be at least 4, because the header is written by index. The length is stored low
    // byte first, so 32 becomes 32, 0.
    Bytes c(total, fill);
    c[0] = 9;
    c[1] = 2;
    c[2] = static_cast<uint8_t>(total);
    c[3] = static_cast<uint8_t>(total >> 8);
    return c;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(UsbDescriptors, SplitStopsAtBadLengths)
{
    // sizes lists the configurations expected to survive. In these cases ok depends on the device
    // descriptor alone, and a bad configuration just ends the split: "past the end" claims 40
    // bytes where 10 remain, so the 9-byte one before it is kept. Bytes(17, 18) is seventeen bytes
    // of value 18, but Bytes{18, 2} is two bytes.
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        std::vector<size_t> sizes;
    } cases[] = {
        {"empty", {}, false, {}},
        {"short device", Bytes(17, 18), false, {}},
        {"not a device", Concat({Bytes{18, 2}, Bytes(16, 0)}), false, {}},
        {"no configuration", Device(0), true, {}},
        {"two", Concat({Device(2), Configuration(9), Configuration(32)}), true, {9, 32}},
        {"count bounds", Concat({Device(1), Configuration(9), Configuration(9)}), true, {9}},
        {"past the end", Concat({Device(2), Configuration(9), Bytes{9, 2, 40, 0, 0, 0, 0, 0, 0, 0}}), true, {9}},
        {"too short", Concat({Device(1), Bytes{9, 2, 4, 0, 0, 0, 0, 0, 0}}), true, {}},
        {"zero length", Concat({Device(1), Bytes{9, 2, 0, 0, 0, 0, 0, 0, 0}}), true, {}},
        {"wrong type", Concat({Device(1), Bytes{9, 4, 9, 0, 0, 0, 0, 0, 0}}), true, {}},
        {"truncated header", Concat({Device(1), Bytes{9, 2, 9}}), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes device;
        std::vector<Bytes> configurations;
        EXPECT_EQ(SplitUsbDescriptors(c.data.data(), c.data.size(), device, configurations), c.ok);
        std::vector<size_t> sizes;
        for (const auto& configuration : configurations)
            sizes.push_back(configuration.size());
        EXPECT_EQ(sizes, c.sizes);
    }
}

class UsbTest : public HardwareMachine {
protected:
    // What GET_DESCRIPTOR answers with `value` and `length`: the bytes, or "failed".
    std::string Read(uint16_t handle, uint16_t value, uint16_t length, uint8_t request = 6)
    {
        // Callers must keep length at 64 or less, the size of this buffer.
        uint8_t buffer[64] = {};
        uint16_t received = 99;
        // 0x80 marks a request that reads from the device. value holds the descriptor type in its
        // high byte and an index in its low byte, so 0x0201 asks for the second configuration.
        if (!ReadUsbControl(handle, 0x80, request, value, 0, length, buffer, received))
            return "failed";
        std::string text;
        for (uint16_t i = 0; i < received; ++i)
            text += (i ? " " : "") + std::to_string(buffer[i]);
        return text;
    }
};

TEST_F(UsbTest, FixtureDevicesAnswerTheirDescriptors)
{
    CheckHandles();
    // The fixture bytes are hexadecimal and the expected answers decimal: 6D04 reads back as "109
    // 4", and 0B00 is the total length 11, low byte first.
    UseFixture("[usb.device]\ncontroller = 1\nport = 3\ndevice = 12 01 0002 00000040 6D04 2BC5 1001 010203 02\n"
               "configuration = 09 02 0B00 01 01 00 80 32 AABB\nconfiguration = 09 02 0900 01 02 00 C0 00\n"
               "[usb.device]\ncontroller = 300\nport = 1\n");
    uint16_t handle = 0;
    EXPECT_FALSE(OpenUsbDevice(1, 2, handle));
    EXPECT_EQ(handle, 0);
    ASSERT_TRUE(OpenUsbDevice(1, 3, handle));
    EXPECT_EQ(Read(handle, 0x0100, 18), "18 1 0 2 0 0 0 64 109 4 43 197 16 1 1 2 3 2");
    // A short length cuts the answer, and a long one gives only what exists: asking for 64 bytes
    // of the first configuration returns 11.
    EXPECT_EQ(Read(handle, 0x0100, 4), "18 1 0 2");
    EXPECT_EQ(Read(handle, 0x0200, 8), "9 2 11 0 1 1 0 128");
    EXPECT_EQ(Read(handle, 0x0200, 64), "9 2 11 0 1 1 0 128 50 170 187");
    EXPECT_EQ(Read(handle, 0x0201, 9), "9 2 9 0 1 2 0 192 0");
    // The configurations have index 0 and 1, so index 2 fails. So do descriptor type 3 and request
    // 0 below.
    EXPECT_EQ(Read(handle, 0x0202, 9), "failed");
    EXPECT_EQ(Read(handle, 0x0300, 9), "failed");
    EXPECT_EQ(Read(handle, 0x0100, 18, 0), "failed");
    EXPECT_TRUE(CloseUsbDevice(handle));
    EXPECT_FALSE(CloseUsbDevice(handle));
    EXPECT_EQ(Read(handle, 0x0100, 18), "failed");
}

TEST_F(UsbTest, HostDevicesTakePortsInPathOrder)
{
    auto device = [&](const std::string& name, const char* bus, const Bytes& descriptors) {
        WriteRoot("sys/bus/usb/devices/" + name + "/busnum", bus);
        WriteRoot("sys/bus/usb/devices/" + name + "/descriptors", std::string(descriptors.begin(), descriptors.end()));
    };
    // Ports follow the numeric order of the paths: 1-2, 1-2.1, 1-10. Plain string order would put
    // 1-10 first. The root hub and the interface take no port, which is why port 3 fails below.
    device("usb1", "1\n", Device(0));   // a root hub
    device("1-10", "1\n", Concat({Device(1), Configuration(9, 1)}));
    device("1-2", "1\n", Device(0));
    device("1-2.1", "1\n", Concat({Device(1), Configuration(12, 2)}));
    device("1-2:1.0", "1\n", Device(0)); // an interface
    device("3-1", "3\n", Bytes{1, 2, 3}); // no device descriptor
    UseHostRoot();
    uint16_t handle = 0;
    for (uint8_t port : {0, 1, 2}) {
        ASSERT_TRUE(OpenUsbDevice(0, port, handle)) << int(port);
        // The configuration tells the devices apart: 1-2 has none, 1-2.1 has one of 12 bytes and
        // 1-10 one of 9.
        EXPECT_EQ(Read(handle, 0x0200, 3), port == 0 ? "failed" : port == 1 ? "9 2 12" : "9 2 9") << int(port);
        CloseUsbDevice(handle);
    }
    EXPECT_FALSE(OpenUsbDevice(0, 3, handle));
    EXPECT_FALSE(OpenUsbDevice(2, 0, handle));
}

} // namespace
