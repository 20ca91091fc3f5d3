// fuzz-libs: vornshellfiles
#include <cstddef>
#include <cstdint>

#include "tests/shell/files/disc_fuzz_harness.h"

// GPT headers and entry arrays from fuzzed bytes, with their CRCs made
// right on request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    disc_fuzz::RunGpt(data, size);
    return 0;
}
