// fuzz-libs: vornshellsystem
// Arbitrary bytes as a configuration that USB walks, and as a device
// descriptor: no crash, no read past the data, a bounded text.
#include "shell/system/usb_descriptors.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end is a sanitizer error.
    std::vector<uint8_t> bytes(data, data + size);
    TString text;
    AppendUsbConfiguration(text, bytes.data(), bytes.size());
    // Each descriptor shown takes at least 2 bytes and at most ~100 characters.
    if (static_cast<size_t>(text.GetLength()) > 200 + 60 * size)
        std::abort();
    if (size >= kUsbDeviceDescriptorLength) {
        text.Clear();
        AppendUsbDevice(text, 255, 31, bytes.data());
    }
    return 0;
}
