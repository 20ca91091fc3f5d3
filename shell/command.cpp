#include "shell/command.h"

#include "kernel/runtime_io.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void WriteText(int fd, const char* text)
{
    RtWrite(fd, text, std::strlen(text));
}

} // namespace

TCommand::TCommand(TSession* session, const char* arguments) : m_session(session), m_arguments(arguments)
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
    return OptionAccepted;
}

int TCommand::Run()
{
    // Commands cut their arguments in place: they work on a copy.
    std::string copy(m_arguments.GetData(), static_cast<size_t>(m_arguments.GetLength()));
    return Execute(copy.data());
}

void TCommand::Write(const char* text)
{
    WriteText(1, text);
}

void TCommand::WriteChar(char c)
{
    RtWrite(1, &c, 1);
}

void TCommand::WriteError(const char* text)
{
    WriteText(2, text);
}

void TCommand::WriteErrorChar(char c)
{
    RtWrite(2, &c, 1);
}

long TCommand::Read(void* buffer, int size)
{
    return size > 0 ? RtRead(0, buffer, static_cast<size_t>(size)) : 0;
}

void TCommand::WriteGroupedNumber(int32_t value)
{
    char field[16];
    int32_t billions = value / 1000000000;
    int32_t rest = value % 1000000000;
    int32_t parts[3] = {rest / 1000000, rest % 1000000 / 1000, rest % 1000};
    bool printed = billions != 0;
    if (printed)
        std::snprintf(field, sizeof field, "%2d", static_cast<int>(billions));
    else
        std::strcpy(field, "  ");
    Write(field);
    for (int i = 0; i < 3; ++i) {
        Write(" ");
        if (printed)
            std::snprintf(field, sizeof field, "%03d", static_cast<int>(parts[i]));
        else if (parts[i] != 0 || i == 2) {
            std::snprintf(field, sizeof field, "%3d", static_cast<int>(parts[i]));
            printed = true;
        } else
            std::strcpy(field, "   ");
        Write(field);
    }
}

void TCommand::WriteCountMessage(int message, int count)
{
    if (count == 0 || count == 1)
        m_message.Load(message + count);
    else
        m_message.Format(message + 2, count);
    Write(m_message.GetData());
}

void TCommand::ReportInvalidSwitch(const char* option)
{
    m_message.Format(1, option);
    WriteError(m_message.GetData());
}

void TCommand::ReportSyntaxError(const char*)
{
    m_message.Load(31);
    WriteError(m_message.GetData());
}

int TCommand::SetFlagOption(const char* name, int sign, const char* value, int* flag)
{
    if (value) {
        m_message.Format(328, name);
        WriteError(m_message.GetData());
        return OptionError;
    }
    if (sign > 0)
        *flag = 1;
    else if (sign < 0)
        *flag = 0;
    else
        *flag = *flag == 0 ? 1 : 0;
    return OptionAccepted;
}
