/*
 * Turns raw USB descriptor bytes into text without any device access. AppendUsbDevice reads fixed
 * offsets of a complete device descriptor, while AppendUsbConfiguration walks a chain of
 * descriptors of varying length and type. The walk checks each length before it calls
 * AppendInterface or AppendEndpoint, which don't check again. Devices and interfaces share
 * AppendUsbClass for their class lines.
 */
#include "shell/system/usb_descriptors.h"

#include "kernel/little_endian.h"

namespace {

constexpr size_t kConfigurationLength = 9;
constexpr size_t kInterfaceLength = 9;
constexpr size_t kEndpointLength = 7;
constexpr uint8_t kInterfaceType = 4;
constexpr uint8_t kEndpointType = 5;

// A binary-coded version: the high byte in decimal, the low one in hex.
void AppendVersion(TString& text, const char* format, uint16_t version)
{
    // 0x0210 becomes "2.10". `format` must take an int and then a short hexadecimal number.
    TString line;
    line.Printf(format, version >> 8, static_cast<uint16_t>(version & 0xFF));
    text += line;
}

// `d` must hold at least 9 bytes.
void AppendInterface(TString& text, const uint8_t* d)
{
    TString line;
    line.Printf("\r\n    Interface #: %d\r\n    Alt setting: %d\r\n", d[2], d[3]);
    text += line;
    AppendUsbClass(text, d[5], d[6], d[7], true);
}

void AppendEndpoint(TString& text, const uint8_t* d)
{
    static const char* const kTypes[] = {"Control", "Isochronous", "Bulk", "Interrupt"};
    uint8_t address = d[2];
    // The mask limits the index to 0 to 3, the four entries of kTypes.
    uint8_t type = d[3] & 3;
    TString line;
    // The top bit of the address is the direction and the low four bits the number: 0x81 is
    // endpoint 1, IN. Control endpoints work both ways, so they show no direction.
    line.Printf("\r\n    Endpoint: %d\r\n    %s%s\r\n    Packet size %d\r\n    Interval %d\r\n", address & 0x0F,
                kTypes[type], type == 0 ? "" : address & 0x80 ? " IN" : " OUT", ReadLe16(d + 4), d[6]);
    text += line;
}

} // namespace

// Without indent, the values 9, 0 and 0xFF give "Class: 09" and "Vendor specific protocol".
void AppendUsbClass(TString& text, uint8_t classCode, uint8_t subclass, uint8_t protocol, bool indent)
{
    static const char* const kVendor[] = {"Vendor specific class\r\n", "Vendor specific subclass\r\n",
                                          "Vendor specific protocol\r\n"};
    static const char* const kFormats[] = {"Class: %02hX\r\n", "Subclass: %02hX\r\n", "Protocol: %02hX\r\n"};
    const uint8_t values[] = {classCode, subclass, protocol};
    for (int i = 0; i < 3; ++i) {
        if (indent)
            text += "    ";
        if (values[i] == 0xFF) {
            text += kVendor[i];
        } else if (values[i] != 0) {
            TString line;
            line.Printf(kFormats[i], values[i]);
            text += line;
        }
    }
}

void AppendUsbDevice(TString& text, int controller, int port, const uint8_t* device)
{
    TString line;
    line.Printf("\r\n\r\nController: %d, Port: %d\r\n", controller, port);
    text += line;
    AppendVersion(text, "USB version: %d.%02hX\r\n", ReadLe16(device + 2));
    AppendUsbClass(text, device[4], device[5], device[6], false);
    line.Printf("Vendor: %04hX\r\n", ReadLe16(device + 8));
    text += line;
    line.Printf("Product: %04hX ", ReadLe16(device + 10));
    text += line;
    AppendVersion(text, "%d.%02hX\r\n", ReadLe16(device + 12));
    line.Printf("Packet size: %d\r\n", device[7]);
    text += line;
}

void AppendUsbConfiguration(TString& text, const uint8_t* data, size_t size)
{
    if (size < kConfigurationLength)
        return;
    TString line;
    line.Printf("\r\n  Configuration: %d\r\n", data[5]);
    text += line;
    if (data[4] > 1) {
        line.Printf("  %d interfaces\r\n", data[4]);
        text += line;
    }
    // The current is stored in units of 2 mA, so a byte of 50 shows 100 mA.
    line.Printf("%s, %d mA\r\n", data[7] & 0x40 ? "  Self-powered" : "  Bus-powered", 2 * data[8]);
    text += line;
    // The walk starts after the length the configuration descriptor states for itself, so extra
    // bytes in a longer one are skipped.
    size_t offset = data[0];
    if (offset < kConfigurationLength)
        return;
    // Two bytes must remain, since length and type are read before anything else is known. With 9,
    // 9 and 7 bytes the offset goes 9, 18, 25 and the walk ends at size 25.
    while (offset + 2 <= size) {
        const uint8_t* d = data + offset;
        size_t length = d[0];
        uint8_t type = d[1];
        // A length of 0 would keep the walk on the same descriptor forever. The subtraction can't
        // wrap, because the loop condition keeps `offset` below `size`.
        if (length < 2 || length > size - offset)
            return;
        if (type == kInterfaceType) {
            if (length < kInterfaceLength)
                return;
            AppendInterface(text, d);
        } else if (type == kEndpointType) {
            if (length < kEndpointLength)
                return;
            AppendEndpoint(text, d);
        } else {
            line.Printf("\r\n    Unknown descriptor: %02hX\r\n", type);
            text += line;
        }
        // Unknown types are stepped over by their own length, so the descriptors after them are
        // still shown.
        offset += length;
    }
}
