#include "shell/command.h"

#include "kernel/console_break.h"
#include "shell/decimal_text.h"
#include "shell/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

TCommand::TCommand(TSession* session, const char* arguments) : m_session(session), m_arguments(arguments)
{
}

TCommand::TCommand(TSession* session, const char* arguments, TMessage help)
    : m_session(session), m_arguments(arguments), m_helpText(help)
{
}

TCommand::~TCommand()
{
    while (m_firstArgument) {
        TArgument* next = m_firstArgument->GetNext();
        delete m_firstArgument;
        m_firstArgument = next;
    }
}

int TCommand::IsExit()
{
    return 0;
}

int TCommand::OnOption(const char* name, int, int, const char*, int)
{
    ReportInvalidSwitch(name);
    return kOptionAccepted;
}

int TCommand::Run()
{
    // Commands cut their arguments in place: they work on a copy.
    std::string copy(m_arguments.GetData(), static_cast<size_t>(m_arguments.GetLength()));
    int result = Execute(copy.data());
    // A command that Ctrl-C stopped has failed, whatever it returned.
    return result == 0 && ConsoleBreakPending() ? 1 : result;
}

namespace {

// True, after the message, when the session just made goes past the limit.
bool RefuseNesting(TCommand& command)
{
    if (!TSession::IsNestedTooDeeply())
        return false;
    command.WriteErrorMessage(kSessionsNestedTooDeeply);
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

void TCommand::WriteGroupedNumber(int64_t value)
{
    char text[kFormattedSize];
    Write(FormatGroupedNumber(text, value));
}

const char* TCommand::FormatGroupedNumber(char (&text)[kFormattedSize], int64_t value)
{
    // The fields from the thousand-millions down: blanks until the first
    // field that is not 0 (the units always count), then every field with
    // its leading zeros. Even the longest (negative) value fits the buffer.
    int64_t billions = value / 1000000000;
    int64_t rest = value % 1000000000;
    int parts[3] = {static_cast<int>(rest / 1000000), static_cast<int>(rest % 1000000 / 1000),
                    static_cast<int>(rest % 1000)};
    bool printed = billions != 0;
    char* at = printed ? WriteDecimal(text, billions, 2, ' ') : std::fill_n(text, 2, ' ');
    for (int i = 0; i < 3; ++i) {
        *at++ = ' ';
        if (printed) {
            at = WriteDecimal(at, parts[i], 3, '0');
        } else if (parts[i] != 0 || i == 2) {
            at = WriteDecimal(at, parts[i], 3, ' ');
            printed = true;
        } else {
            at = std::fill_n(at, 3, ' ');
        }
    }
    *at = '\0';
    return text;
}

void TCommand::WriteCountMessage(TMessage none, int count)
{
    if (count == 0 || count == 1)
        WriteMessage(static_cast<TMessage>(none + count));
    else
        WriteMessage(static_cast<TMessage>(none + 2), count);
}

void TCommand::ReportInvalidSwitch(const char* option)
{
    WriteErrorMessage(kInvalidSwitch, option);
}

void TCommand::ReportSyntaxError(const char*)
{
    WriteErrorMessage(kSyntaxError);
}

int TCommand::SetFlagOption(const char* name, int sign, const char* value, int* flag)
{
    if (value) {
        WriteErrorMessage(kOptionHasValue, name);
        return kOptionError;
    }
    if (sign > 0)
        *flag = 1;
    else if (sign < 0)
        *flag = 0;
    else
        *flag = *flag == 0 ? 1 : 0;
    return kOptionAccepted;
}

int TCommand::SetFlagOptions(const char* name, int letter, int sign, const char* value,
                             std::initializer_list<TFlag> flags)
{
    for (const TFlag& option : flags)
        if (letter != 0 && option.letter == letter)
            return SetFlagOption(name, sign, value, option.flag);
    ReportInvalidSwitch(name);
    return kOptionError;
}
