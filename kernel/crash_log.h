#pragma once
#include <cstdint>

// Crash records: the machine key `crashlog` names a folder holding a file
// for each processor the kernel kept a record of, cpu0 to cpu15 by processor
// index, each the 16384-byte record of that processor. Without the key there
// is no crash log.

constexpr uint32_t kCrashRecordSize = 16384;
constexpr uint32_t kCrashProcessorCount = 16;

// Succeeds when at least one processor has a record.
bool IsCrashLogPresent();
// Copies at most `size` bytes of the record of processor index `processor`
// into the buffer; `done` counts them (a shorter file gives fewer). Fails,
// with the buffer untouched, when that processor has no record.
bool ReadCrashLog(uint32_t processor, void* buffer, uint32_t size, uint32_t& done);
