#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/string.h"

// The text USB shows of a device's standard descriptors (their fields are
// little-endian), appended to `text`.

constexpr size_t kUsbDeviceDescriptorLength = 18;

// The device part: controller and port, USB version, class lines, vendor,
// product and release, packet size of endpoint 0. `device` holds 18 bytes.
void AppendUsbDevice(TString& text, int controller, int port, const uint8_t* device);
// The class, subclass and protocol lines: 0xFF is vendor specific, 0 shows
// nothing; with `indent` each of the three starts with four blanks.
void AppendUsbClass(TString& text, uint8_t classCode, uint8_t subclass, uint8_t protocol, bool indent);
// A configuration of `size` bytes (at least 9): its own lines, then each
// descriptor after it. A descriptor shorter than 2 bytes or running past the
// end, and an interface or endpoint descriptor below its minimum length,
// end the walk.
void AppendUsbConfiguration(TString& text, const uint8_t* data, size_t size);
