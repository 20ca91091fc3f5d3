#pragma once
#include <cstdint>

// IPv4 addresses are 32-bit values whose lowest byte is the first octet of
// the dotted form (1.2.3.4 is 0x04030201).

// Writes the dotted form; the buffer holds at least 16 bytes.
void FormatIpAddress(char* buffer, uint32_t address);
// Four numbers separated by dots, else 0; numbers above 255 carry into the
// next octet as the 32-bit sum does.
uint32_t ParseIpAddress(const char* text);
// This host's address as the kernel reports it.
uint32_t OwnIpAddress();
