// The nested sessions in which commands run other commands.
#include "shell/command.h"
#include "shell/session.h"

int TCommand::RunShell()
{
    TSession nested(*m_session);
    nested.Run();
    return 0;
}

int TCommand::RunLine(const char* text)
{
    TSession nested(*m_session);
    nested.ExecuteLine(text);
    return 0;
}

int TCommand::RunBatch(const char* fileName)
{
    TSession nested(*m_session);
    return nested.RunBatch(fileName, GetFirstArgument());
}
