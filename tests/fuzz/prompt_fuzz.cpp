// fuzz-libs: vornshell
// A PROMPT value through the "$" code expansion.
#include "shell/prompt.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    TString out;
    ExpandPrompt(text.c_str(), TDateTime(2024, 3, 5, 9, 5, 7), out);
    return 0;
}
