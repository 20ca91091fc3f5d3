#pragma once
#include <cstdint>

#include "lib/dir_entry.h"
#include "lib/dir_list.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// DIR: lists the entries that match the patterns in the long or the wide
// format, with heading, attribute filter, sort order, grouping of
// directories, page pause and totals with the drive's free space.
class TDirCommand : public TCommand {
public:
    TDirCommand(TSession* session, const char* text) : TCommand(session, text, kDirHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

    int ParseAttributes(const char* letters);
    int ParseSortOrder(const char* letters);
    void WriteHeader(const char* path);
    void ReadArgument(const char* path);
    void WriteLongEntry(const TDirEntry& entry);
    void WriteWideEntry(const TDirEntry& entry);

private:
    bool Grouped() const { return m_directoriesFirst || m_directoriesLast; }
    void WriteEntries(bool wide);
    void SetColumnWidth();
    void CountLine();
    void WriteTotals();

    TDirList m_files;
    TDirList m_directories;
    int32_t m_lineCount = 0;
    int32_t m_column = 0;
    int32_t m_columnWidth = 0;
    int32_t m_required = 0;
    int32_t m_excluded = 0;
    int32_t m_subdirectories = 0;
    int32_t m_pause = 0;
    int32_t m_wide = 0;
    int32_t m_bare = 0;
    int32_t m_lowerCase = 0;
    int32_t m_directoriesFirst = 0;
    int32_t m_directoriesLast = 0;
    // Summed in 64 bits so that many large files cannot wrap the total.
    int64_t m_totalBytes = 0;
    int32_t m_drive = 0;
};

using TDirFactory = TBuiltInFactory<TDirCommand, "DIR">;
