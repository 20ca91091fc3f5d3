// fuzz-libs: vornshellfiles vornshell vornlib
// Argument texts of the file commands: option letters of DIR (attribute and
// sort letters), COPY's "+" separators and the flag options of DEL. Parsing
// only; nothing is listed, copied or deleted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/files/copy_command.h"
#include "shell/files/delete_commands.h"
#include "shell/files/dir_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    TDirCommand dir(nullptr, "");
    dir.ParseArguments(text.c_str(), 0);
    TCopyCommand copy(nullptr, "");
    copy.ParseArguments(text.c_str(), 0);
    TDelCommand del(nullptr, "");
    del.ParseArguments(text.c_str(), 0);
    return 0;
}
