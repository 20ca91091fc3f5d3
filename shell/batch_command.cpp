/*
 * Parses the arguments before RunBatch hands them to the nested session; an option error or help
 * returns 1.
 */
#include "shell/batch_command.h"

TBatchCommand::TBatchCommand(TSession* session, const TPathName& path, const char* text)
    : TCommand(session, text), m_path(path)
{
}

int TBatchCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    return RunBatch(m_path.GetData());
}
