/*
 * Stands for a name that could not be resolved; running it reports that name and returns 1.
 */
#include "shell/error_command.h"

TErrorCommand::TErrorCommand(TSession* session, const char* name) : TCommand(session, ""), m_name(name)
{
}

int TErrorCommand::Execute(char*)
{
    WriteMessage(kBadCommand, m_name.GetData());
    return 1;
}
