/*
 * Moves the files that patterns match into a directory, or a single file to a new name. Execute
 * sorts the arguments into sources and target and picks MoveToDirectory or MoveToFile; both end in
 * MoveOne, which makes the checks, prints the line and does the move.
 */
#include "shell/files/move_command.h"

#include "lib/file_attributes.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"
#include "shell/files/transfer_paths.h"

void TMoveCommand::AddSource(const char* argument)
{
    AddPatternMatches(m_sources, argument, kAttrNotPlainFile);
}

int TMoveCommand::MoveOne(const TPathName& source, const TPathName& destination)
{
    // This comes before the test for an existing target, or a file moved onto itself would be
    // reported as a taken name.
    if (IsSamePath(source, destination))
        return 0;
    if (destination.IsFile()) {
        WriteMessage(kMoveTargetExists, destination.GetData());
        return 1;
    }
    Write(TransferLine(source, " => ", destination).GetData());
    if (source.MoveTo(destination))
        return 0;
    WriteMessage(kMoveFailed);
    return 1;
}

int TMoveCommand::MoveToDirectory()
{
    return VisitEntries(m_sources, [this](const TDirEntry& entry) {
        TPathName destination(*m_target);
        destination += entry.GetName();
        return MoveOne(entry.GetPath(), destination);
    });
}

int TMoveCommand::MoveToFile()
{
    // A pattern without a match is refused here too, not just several files.
    if (m_sources.GetCount() != 1) {
        WriteMessage(kMoveSeveralOntoOne);
        return 1;
    }
    // A file left where it was (the name is taken, or the move failed) is a
    // failure, as it is for a directory target.
    return MoveOne(m_sources.GetEntry(0).GetPath(), *m_target);
}

int TMoveCommand::Execute(char* text)
{
    m_target.reset();
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        // With arguments a, b and c, the first two are sources and c is the target. An only
        // argument is a source, moved to the current directory.
        if (argument->GetNext()) {
            AddSource(argument->GetText());
        } else if (argument != GetFirstArgument()) {
            m_target = std::make_unique<TPathName>(TargetPath(argument->GetText()));
        } else {
            AddSource(argument->GetText());
            m_target = std::make_unique<TPathName>(".");
        }
    }
    DropRepeatedNames(m_sources, GetArgumentCount() - 1);
    // Without arguments there is no target and nothing to move.
    if (!m_target)
        return 0;
    return m_target->IsDirectory() ? MoveToDirectory() : MoveToFile();
}
