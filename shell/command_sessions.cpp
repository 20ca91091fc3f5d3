// The nested sessions in which commands run other commands.
#include "shell/command.h"
#include "shell/lang_string.h"
#include "shell/session.h"

namespace {

// Message of a session that is not started because too many are nested.
constexpr int kNestedTooDeeply = 4;

// True, after the message, when the session just made goes past the limit.
bool RefuseNesting(TCommand& command)
{
    if (!TSession::IsNestedTooDeeply())
        return false;
    TLangString message(kNestedTooDeeply);
    command.WriteError(message.GetData());
    return true;
}

} // namespace

// RunShell and RunLine give 1 only when the session could not be started.
int TCommand::RunShell()
{
    TSession nested(*m_session);
    if (RefuseNesting(*this))
        return 1;
    nested.Run();
    return 0;
}

int TCommand::RunLine(const char* text)
{
    TSession nested(*m_session);
    if (RefuseNesting(*this))
        return 1;
    nested.ExecuteLine(text);
    return 0;
}

int TCommand::RunBatch(const char* fileName)
{
    TSession nested(*m_session);
    return nested.RunBatch(fileName, GetFirstArgument());
}
