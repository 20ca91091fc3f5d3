/*
 * Runs text through the session again: CALL runs its text as one line, COMMAND runs a line or a
 * whole shell. Each factory makes a new command per request, and each command scans its leading
 * options first, which moves the text pointer on to what is to be run.
 */
#include "shell/session_commands.h"

TCallFactory::TCallFactory() : TCommandFactory("CALL")
{
}

TCommand* TCallFactory::Create(TSession* session, const char* text)
{
    return new TCallCommand(session, text);
}

TCallCommand::TCallCommand(TSession* session, const char* text) : TCommand(session, text)
{
    m_helpText.Load(187);
}

int TCallCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    return RunLine(text);
}

TNewSessionFactory::TNewSessionFactory() : TCommandFactory("COMMAND")
{
}

TCommand* TNewSessionFactory::Create(TSession* session, const char* text)
{
    return new TNewSessionCommand(session, text);
}

TNewSessionCommand::TNewSessionCommand(TSession* session, const char* text) : TCommand(session, text)
{
    m_helpText.Load(193);
}

int TNewSessionCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    if (letter == 'C')
        return SetFlagOption(name, sign, value, &m_once);
    ReportInvalidSwitch(name);
    return OptionError;
}

void TNewSessionCommand::ResetOptions()
{
    m_once = 0;
}

int TNewSessionCommand::Execute(char* text)
{
    // Cleared before the scan that may set it; without /C the remaining text is not used.
    ResetOptions();
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    return m_once ? RunLine(text) : RunShell();
}
