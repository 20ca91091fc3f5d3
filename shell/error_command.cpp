#include "shell/error_command.h"

TErrorCommand::TErrorCommand(TSession* session, const char* name) : TCommand(session, "")
{
    m_message.Format(16, name);
}

int TErrorCommand::Execute(char*)
{
    Write(m_message.GetData());
    return 1;
}
