/*
 * Checks the ACPI status, the object tree and the device resources that the kernel calls report,
 * first from fixture texts and then from a made-up sysfs tree. Status and Listing flatten the
 * answers into strings, so that one comparison covers a whole machine. Each test must select its
 * fixture or host root before calling them, since they query whichever machine is current.
 */
#include "kernel/acpi.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The objects as "name(child,child)" and the devices as
// "name io=low/high/length mem=... irq=number/sharable/polarity/edge".
std::string Listing()
{
    std::string text;
    char name[16];
    // Names are cut to 15 characters and a NUL by this buffer. The child loop may reuse it because
    // the object's name has already been appended. The caps keep a call that never refuses an
    // index from hanging the test.
    for (uint32_t i = 0; i < 100 && GetAcpiObjectName(i, name, sizeof name); ++i) {
        text += name;
        text += "(";
        for (uint32_t c = 0; c < 100 && GetAcpiObjectChild(i, c, name, sizeof name); ++c)
            text += (c ? "," : "") + std::string(name);
        text += ") ";
    }
    for (uint32_t i = 0; i < 100 && GetAcpiDeviceName(i, name, sizeof name); ++i) {
        text += name;
        uint16_t low = 0, high = 0, length = 0;
        for (uint32_t r = 0; r < 100 && GetAcpiDeviceIo(i, r, low, high, length); ++r)
            text += " io=" + std::to_string(low) + "/" + std::to_string(high) + "/" + std::to_string(length);
        uint32_t mLow = 0, mHigh = 0, mLength = 0;
        for (uint32_t r = 0; r < 100 && GetAcpiDeviceMemory(i, r, mLow, mHigh, mLength); ++r)
            text += " mem=" + std::to_string(mLow) + "/" + std::to_string(mHigh) + "/" + std::to_string(mLength);
        uint8_t number = 0, sharable = 0, polarity = 0, edge = 0;
        for (uint32_t r = 0; r < 10 && GetAcpiDeviceIrq(i, r, number, sharable, polarity, edge); ++r)
            text += " irq=" + std::to_string(number) + "/" + std::to_string(sharable) + "/" + std::to_string(polarity)
                  + "/" + std::to_string(edge);
        text += "; ";
    }
    return text;
}

std::string Status()
{
    // Starts at a value no case expects, so a call that succeeds without writing the state shows
    // up as "7" instead of passing for 0.
    uint32_t state = 7;
    return GetAcpiStatus(state) ? std::to_string(state) : "missing";
}

class AcpiTest : public HardwareMachine {};

TEST_F(AcpiTest, Fixture)
{
    // Numbers are listed in decimal: 0x00020005 is 2 * 65536 + 5 = 131077. A missing status hides
    // the declared object X, while an [acpi] section without a status gives 0. "irq = 4 edge"
    // becomes 4/0/0/1 and "irq = 9 sharable level high" becomes 9/1/1/0.
    struct Case {
        const char* fixture;
        const char* status;
        const char* listing;
    } cases[] = {
        {"", "missing", ""},
        {"[acpi]\nstatus = missing\n[acpi.object]\nname = X\n", "missing", ""},
        {"[acpi]\nstatus = 0x00020005\n", "131077", ""},
        {"[acpi]\n[acpi.object]\nname = \\_SB_\nchild = PCI0\nchild = A_VERY_LONG_CHILD_NAME\n"
         "[acpi.object]\nname = \\_SB_.PCI0\n"
         "[acpi.device]\nname = COM1\nio = 0x3F8 0x3F8 8\nio = 0x2F8 0x2F8 0\nirq = 4 edge\n"
         "[acpi.device]\nname = HPET\nmemory = 0xFED00000 0xFED00000 0x400\nirq = 9 sharable level high\n",
         "0",
         "\\_SB_(PCI0,A_VERY_LONG_CHI) \\_SB_.PCI0() COM1 io=1016/1016/8 io=760/760/0 irq=4/0/0/1; "
         "HPET mem=4275044352/4275044352/1024 irq=9/1/1/0; "},
    };
    for (const auto& c : cases) {
        // All cases share the same two expectations, so the trace tells which fixture failed.
        SCOPED_TRACE(c.fixture);
        UseFixture(c.fixture);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Listing(), c.listing);
    }
}

TEST_F(AcpiTest, HostTree)
{
    WriteRoot("sys/firmware/acpi/tables/.keep", "");
    WriteRoot("sys/bus/acpi/devices/LNXSYSTM:00/path", "\\\n");
    WriteRoot("sys/bus/acpi/devices/LNXSYBUS:00/path", "\\_SB_\n");
    WriteRoot("sys/bus/acpi/devices/PNP0501:00/path", "\\_SB_.COM1\n");
    WriteRoot("sys/bus/pnp/devices/00:00/id", "PNP0501\n");
    WriteRoot("sys/bus/pnp/devices/00:00/firmware_node/path", "\\_SB_.COM1\n");
    // The range 0x3f8-0x3ff includes both ends, hence length 8. Disabled entries are left out, and
    // so is the memory range at 0x100000000, which does not fit the 32-bit results.
    WriteRoot("sys/bus/pnp/devices/00:00/resources",
              "state = active\nio 0x3f8-0x3ff\nio 0x2e8-0x2ef disabled\nmem 0x100000000-0x100000fff\n"
              "mem 0xfed00000-0xfed003ff\nirq 26\nirq 3 disabled\n");
    // Interrupt 26 is the host's own number; the expected listing shows the IO-APIC input 4 from
    // hwirq, with the edge flag set from type.
    WriteRoot("sys/kernel/irq/26/chip_name", "IO-APIC\n");
    WriteRoot("sys/kernel/irq/26/hwirq", "4\n");
    WriteRoot("sys/kernel/irq/26/type", "edge\n");
    WriteRoot("sys/bus/pnp/devices/00:01/id", "PNP0303\n");
    // With no entry for interrupt 12 under sys/kernel/irq, its number is kept and the flags stay
    // 0. Without a firmware_node path the device is listed by its id alone.
    WriteRoot("sys/bus/pnp/devices/00:01/resources", "irq 12\n");
    UseHostRoot();
    EXPECT_EQ(Status(), "0");
    EXPECT_EQ(Listing(), "\\(_SB_) \\_SB_(COM1) \\_SB_.COM1() "
                         "\\_SB_.COM1 (PNP io=1016/1016/8 mem=4275044352/4275044352/1024 irq=4/0/0/1; "
                         "PNP0303 irq=12/0/0/0; ");

    // No file was written under this root, so the status must turn to missing.
    UseMachine("hardware.root = root-without-acpi\n");
    EXPECT_EQ(Status(), "missing");
}

} // namespace
