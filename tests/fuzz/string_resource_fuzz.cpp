// fuzz-libs: vornkernel
// Converts arbitrary UTF-16 data (unpaired and reversed surrogates included)
// into a buffer of the size that the first byte gives, exactly that large so
// that a write past it is caught.
#include "kernel/resource_registry.h"
#include "kernel/resources.h"
#include "kernel/runtime_resources.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    int bufferSize = data[0];
    std::vector<uint8_t> table(data + 1, data + size);
    RegisterResource(kStringResource, 1, table.data(), static_cast<uint32_t>(table.size()));
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    int written = LoadStringResource(0, 1, buffer.data(), bufferSize);
    // Each UTF-16 unit gives at most three bytes (a pair of them four).
    if (written < 0 || written > bufferSize || static_cast<size_t>(written) > 3 * (table.size() / 2))
        std::abort();
    RegisterResource(kStringResource, 1, nullptr, 0);
    return 0;
}
