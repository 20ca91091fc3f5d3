#include "shell/files/delete_commands.h"

#include <cstring>

#include "kernel/directories.h"
#include "lib/file_attributes.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"

namespace {

constexpr int MessageMissing = 14;
constexpr int MessageFailedFor = 23;
constexpr int MessageAskDirectory = 109;
constexpr int MessageAskDelete = 113;
constexpr int MessageRemovedCount = 143;
constexpr int MessageDeleting = 232;

enum Answer { Yes = 1, No = 2, All = 3, Quit = 4 };

bool IsLink(const TPathName& path)
{
    bool link = false;
    return ::IsSymbolicLink(path.GetData(), link) && link;
}

} // namespace

TDelCommand::TDelCommand(TSession* session, const char* text)
    : TCommand(session, text)
{
    m_helpText.Load(196);
}

int TDelCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    if (letter == 'P')
        return SetFlagOption(name, sign, value, &m_prompt);
    if (letter == 'V')
        return SetFlagOption(name, sign, value, &m_verbose);
    ReportInvalidSwitch(name);
    return 1;
}

int TDelCommand::AddArgument(char* argument)
{
    if (ScanLeadingOptions(&argument, 0) != 0)
        return 1;
    if (TPathName(argument).IsDirectory() && !m_prompt) {
        TLangString question;
        if (question.Ask(MessageAskDirectory, argument) != Yes)
            return 1;
    }
    AddPatternMatches(m_files, argument, AttrNotPlainFile);
    return 0;
}

int TDelCommand::DeleteOne(const TPathName& path, int32_t& removed)
{
    if (m_prompt) {
        TLangString question;
        switch (question.Ask(MessageAskDelete, path.GetData())) {
        case Yes: break;
        case No: return 0;
        case All: m_prompt = 0; break;
        default: return 1; // Quit, or the console has ended
        }
    }
    if (!m_prompt && m_verbose) {
        m_message.Format(MessageDeleting, path.GetData());
        Write(m_message.GetData());
    }
    if (!path.Delete()) {
        m_message.Format(MessageFailedFor, "DEL", path.GetData());
        Write(m_message.GetData());
        return 1;
    }
    ++removed;
    return 0;
}

int TDelCommand::Execute(char* text)
{
    ClearFlags();
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (AddArgument(argument->GetText()))
            return 1;
    }
    DropRepeatedNames(m_files, GetArgumentCount());
    int32_t removed = 0;
    if (VisitEntries(m_files, [&](const TDirEntry& entry) { return DeleteOne(entry.GetPath(), removed); }))
        return 1;
    if (removed == 0) {
        m_message.Load(MessageMissing);
        Write(m_message.GetData());
        return 1;
    }
    WriteCountMessage(MessageRemovedCount, removed);
    return 0;
}

TWipeDirCommand::TWipeDirCommand(TSession* session, const char* text)
    : TCommand(session, text)
{
    m_helpText.Load(322);
}

int TWipeDirCommand::Wipe(const TPathName& path)
{
    // A symbolic link is no tree of its own: what it points to is left alone.
    if (!path.IsDirectory() || IsLink(path))
        return 0;
    TDirList listing = path.GetDirList();
    int failed = VisitEntries(listing, [this](const TDirEntry& entry) {
        const char* name = entry.GetName().GetData();
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return 0;
        const TPathName& entryPath = entry.GetPath();
        m_message.Format(MessageDeleting, entryPath.GetData());
        Write(m_message.GetData());
        // A symbolic link inside the tree is removed itself, never followed.
        if (IsLink(entryPath) || entryPath.IsFile())
            entryPath.Delete();
        else if (entryPath.IsDirectory() && !Wipe(entryPath))
            return 1;
        return 0;
    });
    return !failed && path.RemoveDir() ? 1 : 0;
}

int TWipeDirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (!Wipe(TPathName(argument->GetText()))) {
            m_message.Format(MessageFailedFor, "WIPEDIR", argument->GetText());
            Write(m_message.GetData());
            return 1;
        }
    }
    return 0;
}

TCommand* TDelFactory::Create(TSession* session, const char* text) { return new TDelCommand(session, text); }
TCommand* TEraseFactory::Create(TSession* session, const char* text) { return new TDelCommand(session, text); }
TCommand* TWipeDirFactory::Create(TSession* session, const char* text) { return new TWipeDirCommand(session, text); }
