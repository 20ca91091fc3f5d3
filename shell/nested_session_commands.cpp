/*
 * Turns the text after the leading options into a nested run: RunLine for one line, RunShell for
 * COMMAND without /C.
 */
#include "shell/nested_session_commands.h"

int TCallCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    return RunLine(text);
}

int TNewSessionCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'C', &m_once}});
}

void TNewSessionCommand::ResetOptions()
{
    m_once = 0;
}

int TNewSessionCommand::Execute(char* text)
{
    // Drops a /C set by an earlier Execute.
    ResetOptions();
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    return m_once ? RunLine(text) : RunShell();
}
