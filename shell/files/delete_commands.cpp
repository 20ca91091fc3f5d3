/*
 * Deletes files by pattern and removes whole directory trees. DEL gathers the matches of all its
 * arguments in m_files before it deletes anything, then walks the list through DeleteOne, which
 * asks, reports, deletes and counts. WIPEDIR recurses through Wipe instead. The two helpers report
 * in opposite ways: nonzero from DeleteOne ends the command, while nonzero from Wipe means
 * success.
 */
#include "shell/files/delete_commands.h"

#include <cstring>

#include "kernel/directories.h"
#include "lib/file_attributes.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"

namespace {

bool IsLink(const TPathName& path)
{
    bool link = false;
    // A path whose query fails is treated as no link.
    return ::IsSymbolicLink(path.GetData(), link) && link;
}

} // namespace

int TDelCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'P', &m_prompt}, {'V', &m_verbose}});
}

int TDelCommand::AddArgument(char* argument)
{
    if (ScanLeadingOptions(&argument, 0) != 0)
        return 1;
    // With /P each file gets its own question later, so this one is left out. Any answer but Yes
    // ends the whole command, at a point where no file has been deleted yet.
    if (TPathName(argument).IsDirectory() && !m_prompt) {
        TLangString question;
        if (question.Ask(kAskDeleteDirectory, argument) != kAnswerYes)
            return 1;
    }
    AddPatternMatches(m_files, argument, kAttrNotPlainFile);
    return 0;
}

int TDelCommand::DeleteOne(const TPathName& path, int32_t& removed)
{
    if (m_prompt) {
        TLangString question;
        switch (question.Ask(kAskDelete, path.GetData())) {
        case kAnswerYes: break;
        case kAnswerNo: return 0;
        // This file and the rest go without a question; with /V they are named from here on, since
        // the test below needs m_prompt to be 0.
        case kAnswerAll: m_prompt = 0; break;
        default: return 1; // Quit, or the console has ended
        }
    }
    // The question has already shown the path, so the message would only repeat it.
    if (!m_prompt && m_verbose) {
        WriteMessage(kDeletingFile, path.GetData());
    }
    if (!path.Delete()) {
        WriteMessage(kOperationFailed, "DEL", path.GetData());
        // Ends the walk at the first file that cannot be deleted; those deleted before it stay
        // deleted, and their count is not shown.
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
    // No arguments, no matches and No to every question all lead here.
    if (removed == 0) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    WriteCountMessage(kNoFilesRemoved, removed);
    return 0;
}

int TWipeDirCommand::Wipe(const TPathName& path)
{
    // A symbolic link is no tree of its own: what it points to is left alone.
    if (!path.IsDirectory() || IsLink(path))
        return 0;
    TDirList listing = path.GetDirList();
    int failed = VisitEntries(listing, [this](const TDirEntry& entry) {
        const char* name = entry.GetName().GetData();
        // Following "." would recurse into the same directory without end, and ".." would lead out
        // of the tree.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return 0;
        const TPathName& entryPath = entry.GetPath();
        WriteMessage(kDeletingFile, entryPath.GetData());
        // A symbolic link inside the tree is removed itself, never followed.
        if (IsLink(entryPath) || entryPath.IsFile())
            entryPath.Delete();
        else if (entryPath.IsDirectory() && !Wipe(entryPath))
            return 1;
        // A file that could not be deleted is not noticed here; it keeps the directory from being
        // empty, so the failure shows at RemoveDir.
        return 0;
    });
    // The directory goes last, once its entries are gone. A failure deep in the tree makes each
    // level above it return 0 and leave its own directory in place.
    return !failed && path.RemoveDir() ? 1 : 0;
}

int TWipeDirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        // The first tree that cannot be removed ends the command; earlier arguments are already
        // gone and later ones are not touched.
        if (!Wipe(TPathName(argument->GetText()))) {
            WriteMessage(kOperationFailed, "WIPEDIR", argument->GetText());
            return 1;
        }
    }
    return 0;
}
