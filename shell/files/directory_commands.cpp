#include "shell/files/directory_commands.h"

#include <cstring>

#include "kernel/directories.h"
#include "kernel/drives.h"
#include "lib/path_name.h"

namespace {

constexpr int MessageFailedFor = 23;

// The full path of the directory that was current before the last successful
// CD; empty until then.
TString& LastDirectory()
{
    static TString lastDirectory;
    return lastDirectory;
}

} // namespace

TChdirCommand::TChdirCommand(TSession* session, const char* text)
    : TCommand(session, text)
{
    m_helpText.Load(188);
}

int TChdirCommand::Execute(char* text)
{
    TPathName current;
    if (!ParseArguments(text, 0))
        return 1;
    TArgument* argument = GetFirstArgument();
    if (!argument) {
        Write((current.GetFullPath() + "\r\n").GetData());
        return 0;
    }
    TString tried = std::strcmp(argument->GetText(), "-") == 0 ? LastDirectory() : TString(argument->GetText());
    if (!SetCurrentDirectory(tried.GetData())) {
        m_message.Format(MessageFailedFor, "CD", tried.GetData());
        Write(m_message.GetData());
        return 1;
    }
    LastDirectory() = current.GetFullPath();
    return 0;
}

TMkdirCommand::TMkdirCommand(TSession* session, const char* text)
    : TCommand(session, text)
{
    m_helpText.Load(208);
}

int TMkdirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (!TPathName(argument->GetText()).MakeDir()) {
            m_message.Format(MessageFailedFor, "MD", argument->GetText());
            Write(m_message.GetData());
            return 1;
        }
    }
    return 0;
}

TRmdirCommand::TRmdirCommand(TSession* session, const char* text)
    : TCommand(session, text)
{
    m_helpText.Load(216);
}

int TRmdirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (!RemoveDirectory(argument->GetText())) {
            m_message.Format(MessageFailedFor, "RD", argument->GetText());
            Write(m_message.GetData());
            return 1;
        }
    }
    return 0;
}

TCommand* TChdirFactory::Create(TSession* session, const char* text) { return new TChdirCommand(session, text); }
TCommand* TCdFactory::Create(TSession* session, const char* text) { return new TChdirCommand(session, text); }
TCommand* TMkdirFactory::Create(TSession* session, const char* text) { return new TMkdirCommand(session, text); }
TCommand* TMdFactory::Create(TSession* session, const char* text) { return new TMkdirCommand(session, text); }
TCommand* TRmdirFactory::Create(TSession* session, const char* text) { return new TRmdirCommand(session, text); }
TCommand* TRdFactory::Create(TSession* session, const char* text) { return new TRmdirCommand(session, text); }
