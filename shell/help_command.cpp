#include "shell/help_command.h"

#include <cstdio>

namespace {

// Eight names of 10 columns fill a console row, which then wraps by itself.
constexpr int kNamesPerRow = 8;

} // namespace

int THelpCommand::Execute(char*)
{
    WriteMessage(kCommandListHead);
    int column = 0;
    char field[32];
    for (TCommandFactory* factory = TCommandFactory::First; factory; factory = factory->GetNext()) {
        std::snprintf(field, sizeof field, "%-10s", factory->GetName().GetData());
        Write(field);
        if (++column == kNamesPerRow)
            column = 0;
    }
    if (column != 0)
        Write("\r\n");
    return 0;
}
