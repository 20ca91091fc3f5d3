// fuzz-libs: vornshellfiles
#include <cstddef>
#include <cstdint>

#include "tests/shell/files/zip_fuzz_harness.h"

// Any bytes as a whole archive: end record search, directory, local headers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zip_fuzz::ExtractArchive(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
