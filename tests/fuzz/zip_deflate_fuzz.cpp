// fuzz-libs: vornshellfiles
#include <cstddef>
#include <cstdint>

#include "tests/shell/files/zip_fuzz_harness.h"

// Any bytes as the deflated data of one entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zip_fuzz::ExtractEntry(8, data, size);
    return 0;
}
