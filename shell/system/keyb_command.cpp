/*
 * Shows the current map when nothing follows the options, else asks the kernel to select the named
 * one; a refused name gets a message, yet the command still returns 0.
 */
#include "shell/system/keyb_command.h"

#include "kernel/keyboard_map.h"
#include "shell/lexical.h"

namespace {

constexpr uint32_t kMapNameSize = 12;

} // namespace

int TKeybCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    char* name = SkipBlanks(text);
    if (!*name) {
        char current[kMapNameSize] = "";
        GetKeyboardMap(current, sizeof current);
        WriteMessage(kKeyboardMap, current);
    } else if (!SetKeyboardMap(name)) {
        WriteMessage(kInvalidKeyboardMap);
    }
    return 0;
}
