#pragma once
#include <cstdint>

// The system's resources: the physical memory map, paging, free memory, the
// processor, its timer and its temperature. On the host: the map of
// /sys/firmware/memmap, free memory from sysinfo, the processor from CPUID
// and /proc/cpuinfo, the temperature from /sys/class/thermal or
// /sys/class/hwmon. What the host has no counterpart for (free descriptor
// table entries, the kernel's small and big memory) is 0.

// Entry `index` of the memory map: 0 past its end, 1 usable RAM, other
// values other kinds of memory.
bool GetPhysMemoryType(uint32_t index, uint32_t& type);
bool GetPhysMemoryBase(uint32_t index, uint64_t& base);
bool GetPhysMemorySize(uint32_t index, uint64_t& size);
// Succeeds with PAE paging; IsLongModePaging then tells 64-bit PAE paging.
bool IsPaePaging();
bool IsLongModePaging();
bool GetFreePhysicalMemory(uint64_t& bytes);
bool GetFreeGdtEntries(uint16_t& count);
bool GetFreeSmallKernelMemory(uint32_t& bytes);
bool GetFreeBigKernelMemory(uint32_t& bytes);
// The vendor identification text (cut to fit `size` bytes with its
// terminator), the family, the clock in MHz (0 = unknown) and the standard
// feature flags (CPUID function 1, EDX).
bool GetCpuInfo(char* vendor, uint32_t size, uint8_t& family, uint32_t& clockMhz, uint32_t& features);
// Succeeds with a global timer; fails with a local timer per processor.
bool IsGlobalTimer();
// Tenths of a degree; fails without a sensor.
bool GetCpuTemperature(int32_t& tenths);
