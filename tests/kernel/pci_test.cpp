/*
 * Checks the PCI lookup services against two sources of hardware: a fixture text with bus and
 * function records, and a fake host root filled with sysfs-style files. The tests put their source
 * in place first, then compare the one-line summaries from Describe and Bridge with expected
 * strings. A mismatch therefore shows the whole answer for an address, not just one field.
 */
#include "kernel/pci.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Everything the services answer for one address, as one line.
std::string Describe(uint8_t bus, uint8_t device, uint8_t function)
{
    // The identity lookup decides whether a function exists at all; the other services are asked
    // only once it has succeeded.
    uint16_t vendor = 0, id = 0;
    if (!GetPciDeviceId(bus, device, function, vendor, id))
        return "none";
    // Room for seven characters and the terminator, so long names must come back cut:
    // HDAS_LONG_NAME is expected as HDAS_LO.
    char name[8];
    // The results of the class, interface and interrupt calls are ignored below, so these zeros
    // are what gets printed when a call leaves its output alone.
    uint8_t c = 0, s = 0, p = 0, irq = 0, msi = 0, msiVectors = 0, msiX = 0, msiXVectors = 0;
    bool named = GetPciAcpiName(bus, device, function, name, sizeof name);
    GetPciClass(bus, device, function, c, s);
    GetPciProgInterface(bus, device, function, p);
    GetPciIrq(bus, device, function, irq);
    bool hasMsi = GetPciMsi(bus, device, function, msi, msiVectors);
    bool hasMsiX = GetPciMsiX(bus, device, function, msiX, msiXVectors);
    char line[160];
    // The strings made by std::to_string live until the end of this full expression, which keeps
    // their c_str() pointers valid during the call.
    std::snprintf(line, sizeof line, "%04X:%04X '%s' %02X%02X%02X irq=%u%s msi=%s msix=%s", vendor, id,
                  named ? name : "?", c, s, p, irq, IsPciIrqAssigned(bus, device, function) ? " assigned" : "",
                  hasMsi ? (std::to_string(msi) + "/" + std::to_string(msiVectors)).c_str() : "-",
                  hasMsiX ? (std::to_string(msiX) + "/" + std::to_string(msiXVectors)).c_str() : "-");
    return line;
}

std::string Bridge(uint8_t bus)
{
    // No test expects a 9, so an answer of 0:0.0 for a root bus proves that the service wrote all
    // three outputs.
    uint8_t b = 9, d = 9, f = 9;
    if (!GetPciBusBridge(bus, b, d, f))
        return "none";
    return std::to_string(b) + ":" + std::to_string(d) + "." + std::to_string(f);
}

class PciTest : public HardwareMachine {};

TEST_F(PciTest, FixtureFunctionsAndBuses)
{
    // Addresses are bus, device and function in decimal. The irq 0x41 is printed as 65, and the
    // last function leaves out its device and class, which must read as zero.
    UseFixture("[pci.bus]\nnumber = 2\nbridge = 0 28 0\n"
               "[pci.function]\naddress = 0 31 3\nvendor = 0x8086\ndevice = 0xA348\nclass = 0x040300\n"
               "irq = 0x41\nassigned = yes\nmsi = 4\nname = HDAS_LONG_NAME\n"
               "[pci.function]\naddress = 2 0 0\nvendor = 0x10EC\ndevice = 0x8168\nclass = 0x020000\n"
               "msi = 1\nmsix = 4\n"
               "[pci.function]\naddress = 5 0 1\nvendor = 1\n");
    struct Case {
        uint8_t bus, device, function;
        const char* expected;
    } cases[] = {
        {0, 31, 3, "8086:A348 'HDAS_LO' 040300 irq=65 assigned msi=1/4 msix=-"},
        {2, 0, 0, "10EC:8168 '' 020000 irq=0 msi=1/1 msix=1/4"},
        {5, 0, 1, "0001:0000 '' 000000 irq=0 msi=- msix=-"},
        {0, 31, 2, "none"},
        {0, 0, 0, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.bus, c.device, c.function), c.expected) << int(c.bus) << ":" << int(c.device);
    EXPECT_EQ(Bridge(0), "0:0.0");
    EXPECT_EQ(Bridge(2), "0:28.0");
    EXPECT_EQ(Bridge(5), "0:0.0"); // a bus with functions and no record is a root bus
    // Bus 1 has neither a record nor a function, so unlike bus 5 it does not exist.
    EXPECT_EQ(Bridge(1), "none");
}

TEST_F(PciTest, NoneHasNoBuses)
{
    // With no hardware even bus 0 is missing, while the other two tests find it as a root bus.
    UseMachine("hardware = none\n");
    EXPECT_EQ(Bridge(0), "none");
    EXPECT_EQ(Describe(0, 0, 0), "none");
}

// A host tree: a bridge at 00:1c.0 leads to bus 2; 00:1f.3 offers MSI (4
// vectors) and MSI-X (8) in its configuration space but has no driver; 02:00.0
// uses two MSI-X vectors; 00:02.0 has a line interrupt and a driver.
TEST_F(PciTest, HostTree)
{
    const std::string devices = "sys/bus/pci/devices/";
    auto function = [&](const std::string& address, const char* vendor, const char* device, const char* cls,
                        const char* irq) {
        WriteRoot(devices + address + "/vendor", vendor);
        WriteRoot(devices + address + "/device", device);
        WriteRoot(devices + address + "/class", cls);
        WriteRoot(devices + address + "/irq", irq);
    };
    function("0000:00:1f.3", "0x8086\n", "0xa348\n", "0x040300\n", "0\n");
    std::string config(256, '\0');
    config[6] = 0x10;                   // capability list present
    // The capability chain starts at the offset held in byte 0x34. Each entry is an id byte
    // followed by the offset of the next, so this one leads to 0x50 and from there to 0x60.
    config[0x34] = 0x50;
    config[0x50] = 0x05;                // MSI, 4 vectors offered
    config[0x51] = 0x60;
    // Bits 1 to 3 hold the vector count as a power of two: 0x04 gives 2, and 1 << 2 is 4 vectors.
    config[0x52] = 0x04;
    config[0x60] = 0x11;                // MSI-X, table of 8
    config[0x61] = 0x60;                // a loop back to itself ends with the bound
    // The table size is stored less one, so 7 stands for 8 entries.
    config[0x62] = 0x07;
    WriteRoot(devices + "0000:00:1f.3/config", config);
    WriteRoot(devices + "0000:00:1f.3/firmware_node/path", "\\_SB_.PCI0.HDAS\n");
    function("0000:02:00.0", "0x10ec\n", "0x8168\n", "0x020000\n", "0\n");
    // The higher number is written first, yet 40 is the interrupt expected below, so the answer
    // must not depend on the order of creation. This function has no config file; its two vectors
    // are counted from these entries.
    WriteRoot(devices + "0000:02:00.0/msi_irqs/41", "msix\n");
    WriteRoot(devices + "0000:02:00.0/msi_irqs/40", "msix\n");
    function("0000:00:02.0", "0x8086\n", "0x0412\n", "0x030000\n", "16\n");
    WriteRoot("drivers/i915/.keep", "");
    LinkRoot(devices + "0000:00:02.0/driver", "../../../drivers/i915");
    function("0001:00:00.0", "0x1\n", "0x2\n", "0x0\n", "0\n"); // another domain: left out
    WriteRoot("devices/pci0000:00/0000:00:1c.0/.keep", "");
    // The end of the link tells what leads to a bus: a pci0000:00 directory makes it a root bus,
    // while 0000:00:1c.0 names the bridge, with device 0x1c printed as 28.
    LinkRoot("sys/class/pci_bus/0000:00/device", "../../../devices/pci0000:00");
    LinkRoot("sys/class/pci_bus/0000:02/device", "../../../devices/pci0000:00/0000:00:1c.0");
    UseHostRoot();

    EXPECT_EQ(Describe(0, 31, 3), "8086:A348 '\\_SB_.P' 040300 irq=0 msi=1/4 msix=1/8");
    EXPECT_EQ(Describe(2, 0, 0), "10EC:8168 '' 020000 irq=40 assigned msi=0/0 msix=1/2");
    EXPECT_EQ(Describe(0, 2, 0), "8086:0412 '' 030000 irq=16 assigned msi=- msix=-");
    // The function in domain 1 must not turn up as one on bus 1.
    EXPECT_EQ(Describe(1, 0, 0), "none");
    EXPECT_EQ(Bridge(0), "0:0.0");
    EXPECT_EQ(Bridge(2), "0:28.0");
    EXPECT_EQ(Bridge(1), "none");
}

} // namespace
