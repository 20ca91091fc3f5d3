// fuzz-libs: vornshellfiles
#include <cstddef>
#include <cstdint>

#include "tests/shell/files/disc_fuzz_harness.h"

// MBR and nested tables from fuzzed entries: chains, loops, odd sizes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    disc_fuzz::RunMbr(data, size);
    return 0;
}
