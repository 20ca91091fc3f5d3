// fuzz-libs: vornlib
// Drives the environment store with outside names and values (lines "sNAME=VALUE"
// set, "nNAME" set without a value, "dNAME" delete, anything else a lookup)
// and reads it back through buffers of the size that the first byte gives,
// each buffer exactly that large so that a write past it is caught.
#include "kernel/environment.h"
#include "kernel/machine.h"
#include "lib/environment.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    UseMachineFile("");
    uint32_t bufferSize = data[0];
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    uint16_t handle = 0;
    if (!environment || !OpenSystemEnvironment(handle))
        std::abort();
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (int lines = 0; start <= input.size() && lines < 256; ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        std::string rest = line.substr(1);
        std::string name = rest.substr(0, rest.find('='));
        std::string value = rest.find('=') == std::string::npos ? "" : rest.substr(rest.find('=') + 1);
        std::vector<char> buffer(bufferSize);
        switch (line[0]) {
        case 's':
            SetEnvironmentVariable(handle, name.c_str(), value.c_str());
            break;
        case 'n':
            environment->SetVariable(name.c_str(), nullptr);
            break;
        case 'd':
            DeleteEnvironmentVariable(handle, name.c_str());
            break;
        default:
            if (environment->Find(rest.c_str(), buffer.data(), static_cast<int>(bufferSize))
                && std::memchr(buffer.data(), '\0', bufferSize) == nullptr)
                std::abort();
            break;
        }
    }
    std::vector<char> block(bufferSize);
    if (ReadEnvironment(handle, block.data(), bufferSize) && std::memchr(block.data(), '\0', bufferSize) == nullptr)
        std::abort();
    int count = 0;
    for (TEnvVariable* v = environment->GetFirst(); v; v = environment->GetNext())
        if (++count > 100000 || std::strchr(v->GetName(), '='))
            std::abort();
    CloseEnvironment(handle);
    return 0;
}
