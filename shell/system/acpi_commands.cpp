/*
 * Lists the objects and devices known to the kernel's ACPI driver. Both commands pass their
 * listing as a lambda to one shared routine, which scans the options, asks for the driver's state
 * and calls the lambda only when that state is 0. The listings then walk index after index until
 * the kernel has no further entry, with fixed caps that end the loops in any case.
 */
#include "shell/system/acpi_commands.h"

#include "kernel/acpi.h"

#include <cstdint>

namespace {

constexpr uint32_t kMaxObjects = 4096;
constexpr uint32_t kMaxChildren = 4096;
constexpr uint32_t kMaxRanges = 100;
constexpr uint32_t kMaxInterrupts = 10;
constexpr uint32_t kNameSize = 128;

// Indexed by the stage number in the upper half of the status, so the order matters.
const char* const kStages[] = {"InitializeSubsystem", "InitializeTables", "LoadTables", "EnableSubsystem",
                               "InitializeObjects"};

// Both commands: the option scan, then the listing when the driver is
// ready, else why there is none. The result is 0 whatever the driver says.
template <class List>
int RunAcpiListing(TCommand& command, char* text, List list)
{
    if (command.ScanLeadingOptions(&text, 0) != 0)
        return 1;
    uint32_t state = 0;
    if (!GetAcpiStatus(state)) {
        command.Write("No ACPI device-driver loaded");
    } else if (state != 0) {
        // The upper 16 bits are the stage and the lower 16 the error: 0x00020005 gives "Error 5
        // during LoadTables". A stage of 5 or more has no name and is written as a number.
        uint32_t stage = state >> 16;
        TString line;
        if (stage < sizeof kStages / sizeof kStages[0])
            line.Printf("Error %d during %s", static_cast<int>(state & 0xFFFF), kStages[stage]);
        else
            line.Printf("Error %d during stage %u", static_cast<int>(state & 0xFFFF), stage);
        command.Write(line.GetData());
    } else {
        list();
    }
    return 0;
}

} // namespace

int TAcpiCommand::Execute(char* text)
{
    return RunAcpiListing(*this, text, [this] {
        char name[kNameSize];
        for (uint32_t object = 0; object < kMaxObjects && GetAcpiObjectName(object, name, sizeof name); ++object) {
            Write(name);
            // The child count outlives the loop, because the closing parenthesis is due only if a
            // child was written. The name buffer can be reused, as the object's own name is
            // already out.
            uint32_t child = 0;
            for (; child < kMaxChildren && GetAcpiObjectChild(object, child, name, sizeof name); ++child) {
                Write(child == 0 ? " (" : ", ");
                Write(name);
            }
            if (child > 0)
                Write(")");
            Write("\r\n");
        }
    });
}

int TDeviceCommand::Execute(char* text)
{
    return RunAcpiListing(*this, text, [this] {
        char name[kNameSize];
        TString line;
        for (uint32_t device = 0; device < kMaxObjects && GetAcpiDeviceName(device, name, sizeof name); ++device) {
            Write(name);
            uint16_t low = 0, high = 0, length = 0;
            // A length of 0 ends the list like a failed call, which also keeps the end address
            // below from falling under its base.
            for (uint32_t i = 0; i < kMaxRanges && GetAcpiDeviceIo(device, i, low, high, length) && length; ++i) {
                // With low and high both 03F8 and a length of 8 this writes 03F8-03FF.
                line.Printf("\r\n    IO: %04hX-%04hX", low, static_cast<uint16_t>(high + length - 1));
                Write(line.GetData());
            }
            uint32_t lowest = 0, highest = 0, size = 0;
            for (uint32_t i = 0; i < kMaxRanges && GetAcpiDeviceMemory(device, i, lowest, highest, size) && size;
                 ++i) {
                line.Printf("\r\n    Mem: %08lX-%08lX", static_cast<unsigned long>(lowest),
                            static_cast<unsigned long>(static_cast<uint32_t>(highest + size - 1)));
                Write(line.GetData());
            }
            uint8_t number = 0, sharable = 0, polarity = 0, edge = 0;
            for (uint32_t i = 0; i < kMaxInterrupts && GetAcpiDeviceIrq(device, i, number, sharable, polarity, edge);
                 ++i) {
                line.Printf("\r\n    IRQ: %d, ", number);
                Write(line.GetData());
                Write(sharable ? " sharable, " : " exclusive, ");
                // The polarity is shown only for interrupts that are not edge triggered.
                Write(edge ? " edge " : polarity ? " high level " : " low level ");
            }
            Write("\r\n\r\n");
        }
    });
}
