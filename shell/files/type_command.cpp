/*
 * Writes the contents of files to the output as text. Execute first gathers the matches of all
 * arguments in m_files, then drops repeated names and only then types, so a file matched by two
 * patterns appears once.
 */
#include "shell/files/type_command.h"

#include "kernel/console_break.h"
#include "lib/file.h"
#include "lib/file_attributes.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"

namespace {

constexpr int32_t kChunkSize = 4096;

} // namespace

int TTypeCommand::AddArgument(char* argument)
{
    if (ScanLeadingOptions(&argument, 0) != 0)
        return 1;
    AddPatternMatches(m_files, argument, kAttrNotPlainFile);
    return 0;
}

void TTypeCommand::TypeFile(const TPathName& path)
{
    TFile file = path.Open();
    if (file.IsOpen()) {
        // Each chunk is written as text, so it ends at its first NUL byte.
        char chunk[kChunkSize + 1];
        // A pending break is looked for before each read, so it stops a long file between chunks.
        // The spare byte in the buffer takes the terminator of a full chunk.
        for (int32_t read; !ConsoleBreakPending() && (read = file.Read(chunk, kChunkSize)) > 0;) {
            chunk[read] = '\0';
            Write(chunk);
        }
    }
    // Also written when the file could not be opened.
    Write("\r\n");
}

int TTypeCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (AddArgument(argument->GetText()))
            return 1;
    }
    DropRepeatedNames(m_files, GetArgumentCount());
    VisitEntries(m_files, [this](const TDirEntry& entry) {
        TypeFile(entry.GetPath());
        return 0;
    });
    return 0;
}
