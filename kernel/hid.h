#pragma once
#include <cstdint>

// HID: the human-interface devices of the HID driver (0-63), each with two
// identifying numbers, its description lines and, per report identifier
// (0-15), the texts of its input, output and feature items. Texts are cut
// to fit `size` bytes with their terminator. On the host the devices of
// /sys/bus/hid/devices serve, identified by their instance and bus numbers
// and described by name and identifiers; the host does not tell their
// report items.

bool GetHidDevice(uint32_t device, uint16_t& first, uint8_t& second);
bool GetHidDeviceText(uint32_t device, uint32_t line, char* text, uint32_t size);
bool GetHidInputItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size);
bool GetHidOutputItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size);
bool GetHidFeatureItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size);
