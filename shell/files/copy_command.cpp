/*
 * Copies files in two stages: Execute gathers the source entries and the target from the
 * arguments, then CopyToDirectory or CopyToFile walks the gathered list. Both use CopyFile, which
 * refuses a copy onto itself, asks before overwriting and tells how the copy ended. The callers
 * turn that into 0 to go on with the walk or 1 to end it.
 */
#include "shell/files/copy_command.h"

#include "lib/file_attributes.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"
#include "shell/files/transfer_paths.h"

int TCopyCommand::IsDelimiter(char character) const
{
    // With the plus sign as a delimiter, "a+b c" is three arguments, just like "a b c".
    return character == '+' || TParser::IsDelimiter(character);
}

int TCopyCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'Y', &m_noConfirmation}});
}

void TCopyCommand::AddSource(const char* argument)
{
    AddPatternMatches(m_sources, argument, kAttrNotPlainFile);
}

TCopyCommand::TCopyResult TCopyCommand::CopyFile(const TPathName& source, const TPathName& destination)
{
    // Tested before the question, so the user is not asked about overwriting a file with itself.
    if (IsSamePath(source, destination)) {
        WriteMessage(kCopyToItself, destination.GetData());
        return TCopyResult::kItself;
    }
    if (destination.IsFile() && !m_noConfirmation) {
        TLangString question;
        switch (question.Ask(kAskOverwrite, destination.GetData())) {
        case kAnswerYes: break;
        // All sets the same flag as /Y, so no further question comes until the next Execute clears
        // it.
        case kAnswerAll: m_noConfirmation = 1; break;
        case kAnswerNo: return TCopyResult::kDeclined;
        default: return TCopyResult::kQuit; // Quit, or the console has ended
        }
    }
    Write(TransferLine(source, " => ", destination).GetData());
    if (!source.CopyTo(destination)) {
        WriteMessage(kCopyFailed);
        return TCopyResult::kFailed;
    }
    return TCopyResult::kCopied;
}

int TCopyCommand::CopyOne(const TPathName& source, const TPathName& destination)
{
    TCopyResult result = CopyFile(source, destination);
    // A declined file does not end the walk, so the user can keep one file and still have the
    // others copied.
    return result == TCopyResult::kCopied || result == TCopyResult::kDeclined ? 0 : 1;
}

int TCopyCommand::AppendOne(const TPathName& source)
{
    // A later source that is the target itself is passed over silently and counts as success.
    if (IsSamePath(source, *m_target))
        return 0;
    Write(TransferLine(source, " =>> ", *m_target).GetData());
    if (source.AppendTo(*m_target))
        return 0;
    WriteMessage(kCopyFailed);
    return 1;
}

int TCopyCommand::CopyToDirectory()
{
    return VisitEntries(m_sources, [this](const TDirEntry& entry) {
        // Each entry starts from a new copy, because += changes the path; *m_target must stay the
        // bare directory for the next one.
        TPathName destination(*m_target);
        destination += entry.GetName();
        return CopyOne(entry.GetPath(), destination);
    });
}

int TCopyCommand::CopyToFile()
{
    // The others are appended only onto a target that the first copy made,
    // or onto the first source itself; never onto a file the user kept or
    // that holds other data after a failed copy.
    TCopyResult first = TCopyResult::kCopied;
    bool isFirst = true;
    VisitEntries(m_sources, [&](const TDirEntry& entry) {
        if (isFirst) {
            isFirst = false;
            first = CopyFile(entry.GetPath(), *m_target);
            // For "a+b a" the first source is already the target, which gives kItself, and the
            // walk goes on to append b.
            return first == TCopyResult::kCopied || first == TCopyResult::kItself ? 0 : 1;
        }
        // The result is not used: AppendOne has reported a failure itself, and the remaining
        // sources are still appended.
        AppendOne(entry.GetPath());
        return 0;
    });
    // Declining ends the walk as well, but it is the user's choice and not an error, so it gives
    // 0.
    return first == TCopyResult::kQuit || first == TCopyResult::kFailed ? 1 : 0;
}

int TCopyCommand::Execute(char* text)
{
    // A target or an answer of All from an earlier run must not carry over into this one.
    m_target.reset();
    ClearConfirmFlag();
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        char* rest = argument->GetText();
        if (ScanLeadingOptions(&rest, 0) != 0)
            return 1;
        // An argument with a successor is a source, and the last of several is the target. A
        // single argument is a source with the current directory as its target, so "x" works like
        // "x .".
        if (argument->GetNext()) {
            AddSource(rest);
        } else if (argument != GetFirstArgument()) {
            m_target = std::make_unique<TPathName>(TargetPath(rest));
        } else {
            AddSource(rest);
            m_target = std::make_unique<TPathName>(".");
        }
    }
    // The target is no source, so three arguments pass 2 here.
    DropRepeatedNames(m_sources, GetArgumentCount() - 1);
    // Without arguments or matching files the command ends quietly with 0.
    if (!m_target || m_sources.IsEmpty())
        return 0;
    return m_target->IsDirectory() ? CopyToDirectory() : CopyToFile();
}
