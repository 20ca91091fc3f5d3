/*
 * Lists COM ports once from a fixture text and once from a made-up sysfs tree. Ports() asks for
 * the count, then puts every query to each port and prints only what was answered, so a missing
 * part in the expected string means that query failed. The host test builds its tree with files
 * and links first and calls UseHostRoot afterwards.
 */
#include "kernel/com_ports.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each port as what its queries answer, in the order the COM listing asks.
std::string Ports()
{
    uint16_t count = 0;
    if (!GetComPortCount(count))
        return "failed";
    std::string text;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t port = static_cast<uint8_t>(i);
        uint32_t module = 0, modulePort = 0, baud = 0;
        uint8_t irq = 0;
        uint16_t base = 0, type = 0, vendor = 0, product = 0;
        text += std::to_string(i) + ":";
        if (GetComModulePort(port, module, modulePort))
            text += " module " + std::to_string(module) + "/" + std::to_string(modulePort);
        if (GetComUartInfo(port, irq, base, baud))
            text += " uart " + std::to_string(irq) + "/" + std::to_string(base) + "/" + std::to_string(baud);
        if (GetComUsbType(port, type))
            text += " usb " + std::to_string(type);
        if (GetComCdcIds(port, vendor, product))
            text += " cdc " + std::to_string(vendor) + "/" + std::to_string(product);
        if (IsComSerialBus(port))
            text += " bus";
        text += "; ";
    }
    return text;
}

class ComPortsTest : public HardwareMachine {};

TEST_F(ComPortsTest, Fixture)
{
    // Values print in decimal: 0x3F8 is 1016, 0x105 is 261 and 0x2341 is 9025. The last port's
    // interrupt 256 does not fit in eight bits, so its UART is dropped while the port keeps its
    // place as "3:".
    UseFixture("[com.port]\nuart = 4 0x3F8 115200\nmodule = 2 7\n"
               "[com.port]\nusb = 0x105\n"
               "[com.port]\ncdc = 0x2341 0x0043\nserialbus = yes\n"
               "[com.port]\nuart = 256 1 1\n");
    EXPECT_EQ(Ports(), "0: module 2/7 uart 4/1016/115200; 1: usb 261; 2: cdc 9025/67 bus; 3:; ");
    // Without hardware the count succeeds with zero, which gives an empty string and not "failed".
    UseMachine("hardware = none\n");
    EXPECT_EQ(Ports(), "");
}

TEST_F(ComPortsTest, HostTree)
{
    auto uart = [&](const std::string& name, const char* type, const char* irq, const char* port) {
        WriteRoot("sys/class/tty/" + name + "/type", type);
        WriteRoot("sys/class/tty/" + name + "/irq", irq);
        WriteRoot("sys/class/tty/" + name + "/port", port);
        // The baud base is a sixteenth of this clock: 1843200 / 16 = 115200.
        WriteRoot("sys/class/tty/" + name + "/uartclk", "1843200\n");
    };
    uart("ttyS0", "4\n", "26\n", "0x3F8\n");
    uart("ttyS1", "0\n", "3\n", "0x2F8\n"); // a placeholder without a UART
    // Written before ttyS2 but expected after it: ports sort by number, where sorting by text
    // would put ttyS10 first.
    uart("ttyS10", "4\n", "5\n", "0x2E8\n");
    uart("ttyS2", "4\n", "7\n", "0x3E8\n");
    // Interrupt 26 is the kernel's own number; the chip's hardware number 4 is the one reported
    // for ttyS0. The other ports have no such entry and keep the number from their irq file.
    WriteRoot("sys/kernel/irq/26/chip_name", "IO-APIC\n");
    WriteRoot("sys/kernel/irq/26/hwirq", "4\n");
    WriteRoot("sys/bus/usb/devices/1-3/bcdDevice", "0400\n");
    WriteRoot("sys/bus/usb/devices/1-3/idVendor", "0403\n");
    // The .keep file only makes the directory exist, so that the links below have a target.
    WriteRoot("sys/bus/usb/devices/1-3/1-3:1.0/ttyUSB0/.keep", "");
    WriteRoot("sys/bus/usb/drivers/ftdi_sio/.keep", "");
    LinkRoot("sys/class/tty/ttyUSB0/device", "../../../bus/usb/devices/1-3/1-3:1.0/ttyUSB0");
    LinkRoot("sys/bus/usb/devices/1-3/1-3:1.0/ttyUSB0/driver", "../../../../drivers/ftdi_sio");
    WriteRoot("sys/bus/usb/devices/1-4/idVendor", "2341\n");
    WriteRoot("sys/bus/usb/devices/1-4/idProduct", "0043\n");
    WriteRoot("sys/bus/usb/devices/1-4/1-4:1.0/.keep", "");
    // This link ends at the USB interface, while the one of ttyUSB0 ends one level deeper, so the
    // device's ids lie at different distances above the two.
    LinkRoot("sys/class/tty/ttyACM0/device", "../../../bus/usb/devices/1-4/1-4:1.0");
    UseHostRoot();
    EXPECT_EQ(Ports(), "0: uart 4/1016/115200; 1: uart 7/1000/115200; 2: uart 5/744/115200; 3: usb 259; "
                       "4: cdc 9025/67; ");
}

} // namespace
