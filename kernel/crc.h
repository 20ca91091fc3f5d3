#pragma once
#include <cstdint>

// CRC calculators. A calculator computes the CRC-16 of its polynomial, most
// significant bit first, not reflected, no final XOR, starting from the value
// it is given, so a running CRC over several buffers passes the previous
// result as the next start. Polynomial 0x1021 over "123456789" from 0 gives
// 0x31C3.
bool CreateCrc(uint16_t polynomial, uint16_t& handle);
bool DeleteCrc(uint16_t handle);
// Only the low 16 bits of `start` count; `crc` is below 0x10000.
bool CalculateCrc(uint16_t handle, uint32_t start, const void* buffer, uint32_t length, uint32_t& crc);

// The standard (reflected, polynomial 0x04C11DB7) CRC-32 as zip and GPT use
// it: the register starts at `start` (0xFFFFFFFF for a whole CRC) and the
// result is the complemented register, so "123456789" from 0xFFFFFFFF gives
// 0xCBF43926. To continue a CRC over a further buffer, pass ~result as start.
bool CalculateCrc32(uint32_t start, const void* buffer, uint32_t length, uint32_t& crc);
