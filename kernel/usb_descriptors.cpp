/*
 * Cuts a raw descriptor file into the device descriptor and its configuration blocks, stepping by
 * the lengths stored in the data.
 */
#include "kernel/usb_descriptors.h"

#include "kernel/little_endian.h"

bool SplitUsbDescriptors(const uint8_t* data, size_t size, std::vector<uint8_t>& device,
                         std::vector<std::vector<uint8_t>>& configurations)
{
    device.clear();
    configurations.clear();
    if (size < kUsbDeviceDescriptorSize || data[0] < kUsbDeviceDescriptorSize || data[1] != 1)
        return false;
    device.assign(data, data + kUsbDeviceDescriptorSize);
    // Starts from the stated length, so a device descriptor longer than 18 bytes is stepped over
    // whole.
    size_t offset = data[0];
    for (unsigned n = 0; n < data[17] && offset + 4 <= size; ++n) {
        size_t total = ReadLe16(data + offset + 2);
        // The loop condition keeps offset below size, so the subtraction cannot wrap. With 50
        // bytes and offset 18, a total of 32 just fits.
        if (data[offset + 1] != 2 || total < 9 || total > size - offset)
            break;
        configurations.emplace_back(data + offset, data + offset + total);
        offset += total;
    }
    return true;
}
