/*
 * Lists the PCI functions the kernel knows, bus by bus. Execute picks one bus or all 256, and
 * ListBus probes every device and function number of a bus and prints a row for each function that
 * has an identifier. Only a missing bus or identifier suppresses output; the other queries fall
 * back to empty or zero values so that the row still appears.
 */
#include "shell/system/pci_command.h"

#include "kernel/pci.h"

#include <cstdlib>

namespace {

constexpr int kBuses = 256;
constexpr int kNameColumn = 30;
constexpr uint32_t kNameSize = 144;

} // namespace

int TPciCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    // A number after the options (as "%d" reads it) selects one bus; only a
    // real bus number, since another would ask a bus it does not name.
    char* end = text;
    long bus = std::strtol(text, &end, 10);
    // strtol leaves `end` at the start when it finds no number, which tells "PCI" (all buses) from
    // "PCI 0" (bus 0 only).
    if (end != text) {
        if (bus < 0 || bus >= kBuses) {
            ReportSyntaxError(text);
            return 1;
        }
        ListBus(static_cast<int>(bus));
        return 0;
    }
    for (int each = 0; each < kBuses; ++each)
        ListBus(each);
    return 0;
}

void TPciCommand::ListBus(int bus)
{
    // Needs a bus from 0 to 255, which Execute ensures; 256 would turn into 0 here.
    uint8_t number = static_cast<uint8_t>(bus);
    uint8_t bridgeBus = 0, bridgeDevice = 0, bridgeFunction = 0;
    if (!GetPciBusBridge(number, bridgeBus, bridgeDevice, bridgeFunction))
        return;
    TString line;
    // A bridge position of all zeros is taken as no bridge to name, so the bus number stands
    // alone.
    if (bridgeBus == 0 && bridgeDevice == 0 && bridgeFunction == 0)
        line.Printf("Bus %d \r\n", bus);
    else
        line.Printf("Bus %d (Bus: %d, Device: %d, Function: %d)\r\n", bus, bridgeBus, bridgeDevice, bridgeFunction);
    Write(line.GetData());
    // The heading is padded to the same width as the names in the rows, which keeps the columns
    // aligned.
    line.Printf("%-*sVendor/dev Class    Dev Func  Interrupt\r\n", kNameColumn, "ACPI Name");
    Write(line.GetData());
    for (uint8_t device = 0; device < 32; ++device) {
        for (uint8_t function = 0; function < 8; ++function) {
            uint16_t vendorId = 0, deviceId = 0;
            // A gap does not end the search: later functions and devices of the bus are still
            // asked.
            if (!GetPciDeviceId(number, device, function, vendorId, deviceId))
                continue;
            char name[kNameSize];
            if (!GetPciAcpiName(number, device, function, name, sizeof name))
                name[0] = 0;
            uint8_t classCode = 0, subclass = 0, interface = 0, irq = 0;
            uint8_t msi = 0, msiVectors = 0, msiX = 0, msiXVectors = 0;
            // Cleared again on failure, so a partly filled answer is not printed.
            if (!GetPciClass(number, device, function, classCode, subclass))
                classCode = subclass = 0;
            if (!GetPciProgInterface(number, device, function, interface))
                interface = 0;
            if (!GetPciIrq(number, device, function, irq))
                irq = 0;
            bool assigned = IsPciIrqAssigned(number, device, function);
            if (!GetPciMsi(number, device, function, msi, msiVectors))
                msi = msiVectors = 0;
            if (!GetPciMsiX(number, device, function, msiX, msiXVectors))
                msiX = msiXVectors = 0;
            // A longer name is written whole and pushes the other columns on.
            line.Printf("%-*s%04hX %04hX  %02hX%02hX%02hX  %4d %4d  ", kNameColumn, name, vendorId, deviceId,
                        classCode, subclass, interface, device, function);
            Write(line.GetData());
            // Writes the interrupt vectors as a range that starts at `irq`: 0x50 with a count of 4
            // gives "50-53", a count of 1 just "50".
            auto vectors = [&](const char* kind, uint8_t count) {
                if (count == 1)
                    line.Printf("%s%02hX", kind, irq);
                else
                    line.Printf("%s%02hX-%02hX", kind, irq, static_cast<uint16_t>(irq + count - 1));
                Write(line.GetData());
            };
            // With an assigned interrupt the vectors are shown, MSI before MSI-X. Without one only
            // the names of the message interrupts the function offers are written. The plain IRQ
            // is the last choice, for a function with neither kind, and 0 leaves the column empty.
            if (assigned && msi) {
                vectors("MSI    ", msiVectors);
            } else if (assigned && msiX) {
                vectors("MSI-X  ", msiXVectors);
            } else if (!assigned && msi) {
                Write(msiX ? "MSI/MSI-X" : "MSI");
            } else if (!assigned && msiX) {
                Write("MSI-X");
            } else if (irq != 0) {
                line.Printf("IRQ    %02hX", irq);
                Write(line.GetData());
            }
            // Ends the row for every case above, since none of them writes a line break.
            Write("\r\n");
        }
    }
    Write("\r\n");
}
