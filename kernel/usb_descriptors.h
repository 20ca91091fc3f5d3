#pragma once
// Internal to kernel/: the host's descriptor file of a USB device
// (/sys/bus/usb/devices/N/descriptors) split into its descriptors.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kUsbDeviceDescriptorSize = 18;

// The device descriptor, then each configuration of wTotalLength bytes, at
// most bNumConfigurations of them. A configuration whose length is too short
// or runs past the end ends the split. False when the data does not start
// with a device descriptor.
bool SplitUsbDescriptors(const uint8_t* data, size_t size, std::vector<uint8_t>& device,
                         std::vector<std::vector<uint8_t>>& configurations);
