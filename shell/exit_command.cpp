#include "shell/exit_command.h"

TExitFactory::TExitFactory() : TCommandFactory("EXIT")
{
}

TCommand* TExitFactory::Create(TSession* session, const char* text)
{
    return new TExitCommand(session, text);
}

TExitCommand::TExitCommand(TSession* session, const char* text) : TCommand(session, text)
{
    m_helpText.Load(201);
}

int TExitCommand::IsExit()
{
    return 1;
}

int TExitCommand::Execute(char* text)
{
    return ScanLeadingOptions(&text, 0) != 0 ? 1 : 0;
}
