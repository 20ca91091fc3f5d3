#include "shell/system/switch_command.h"

#include "kernel/console.h"
#include "shell/system/decimal_value.h"

namespace {

// The scan code of function key n is 0x3A + n (F1 is 0x3B).
constexpr int kFunctionKeyBase = 0x3A;

} // namespace

int TSwitchCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() > 0) {
        int key = DecimalValue(GetFirstArgument()->GetText());
        SwitchConsole(static_cast<uint8_t>(key + kFunctionKeyBase));
    }
    return 0;
}

int TSwitchCommand::OnOption(const char* name, int, int, const char*, int)
{
    ReportInvalidSwitch(name);
    return kOptionError;
}
