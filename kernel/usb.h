#pragma once
#include <cstdint>

// USB: the devices attached to the machine's USB ports, addressed by host
// controller (0-255) and port (0-31), and their standard descriptors. On the
// host the devices of /sys/bus/usb/devices serve, hubs of the root excluded:
// controller n is USB bus n + 1, and a bus's devices take ports 0, 1, ... in
// the order of their port paths. The descriptors are the ones the host read
// from the device; nothing is sent to it.

// The attached device's handle; fails when the port has none.
bool OpenUsbDevice(uint8_t controller, uint8_t port, uint16_t& handle);
// A control transfer from the device. GET_DESCRIPTOR (request type 0x80,
// request 6) of the device descriptor (value 0x0100) and of configuration n
// (value 0x0200 + n) is answered with at most `length` bytes into `buffer`,
// which holds at least `length` bytes; any other request fails.
bool ReadUsbControl(uint16_t handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                    uint16_t length, void* buffer, uint16_t& received);
bool CloseUsbDevice(uint16_t handle);
