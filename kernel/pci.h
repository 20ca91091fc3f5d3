#pragma once
#include <cstdint>

// PCI: the functions of the machine's PCI buses, addressed by bus, device
// (0-31) and function (0-7). On the host they are read from
// /sys/bus/pci/devices (domain 0 only).

// The bridge that leads to `bus` (0, 0, 0 for a root bus); fails for a bus
// that does not exist.
bool GetPciBusBridge(uint8_t bus, uint8_t& bridgeBus, uint8_t& bridgeDevice, uint8_t& bridgeFunction);
// Fails when no function answers at that address.
bool GetPciDeviceId(uint8_t bus, uint8_t device, uint8_t function, uint16_t& vendorId, uint16_t& deviceId);
// The function's ACPI name, cut to fit `size` bytes with its terminator.
bool GetPciAcpiName(uint8_t bus, uint8_t device, uint8_t function, char* name, uint32_t size);
bool GetPciClass(uint8_t bus, uint8_t device, uint8_t function, uint8_t& classCode, uint8_t& subclass);
bool GetPciProgInterface(uint8_t bus, uint8_t device, uint8_t function, uint8_t& interface);
// The interrupt number; with MSI or MSI-X in use, the first vector.
bool GetPciIrq(uint8_t bus, uint8_t device, uint8_t function, uint8_t& irq);
// Succeeds when the function's interrupt is set up.
bool IsPciIrqAssigned(uint8_t bus, uint8_t device, uint8_t function);
// With the interrupt set up: whether MSI (or MSI-X) is in use and with how
// many vectors; without: whether the function offers it. Fails when the
// function has no such capability.
bool GetPciMsi(uint8_t bus, uint8_t device, uint8_t function, uint8_t& msi, uint8_t& vectors);
bool GetPciMsiX(uint8_t bus, uint8_t device, uint8_t function, uint8_t& msiX, uint8_t& vectors);
