#pragma once
#include <cstdint>

// ACPI: the driver's state, the namespace objects with their children and
// the devices with their resources. On the host the objects are the entries
// of /sys/bus/acpi/devices (named by their paths) and the devices those of
// /sys/bus/pnp/devices; names are cut to fit `size` bytes with their
// terminator.

// 0 = ready; else the stage that failed (high 16 bits) and its error code.
// Fails when there is no ACPI driver.
bool GetAcpiStatus(uint32_t& state);
bool GetAcpiObjectName(uint32_t object, char* name, uint32_t size);
bool GetAcpiObjectChild(uint32_t object, uint32_t child, char* name, uint32_t size);
bool GetAcpiDeviceName(uint32_t device, char* name, uint32_t size);
// The device's I/O and memory ranges: lowest and highest base and length.
bool GetAcpiDeviceIo(uint32_t device, uint32_t range, uint16_t& lowest, uint16_t& highest, uint16_t& length);
bool GetAcpiDeviceMemory(uint32_t device, uint32_t range, uint32_t& lowest, uint32_t& highest, uint32_t& length);
// An interrupt: its number and flags (sharable, edge-triggered, active high).
bool GetAcpiDeviceIrq(uint32_t device, uint32_t index, uint8_t& number, uint8_t& sharable, uint8_t& polarity,
                      uint8_t& edge);
