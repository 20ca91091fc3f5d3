/*
 * Lists directory entries in long or wide form between a header and totals. Execute sets the
 * defaults, lets the option parsers change masks, sort keys and grouping, and only then reads the
 * entries, since reading depends on them. Grouped listings keep files and directories in separate
 * lists, while others put everything in m_files. The entry writers add to m_totalBytes for the
 * totals, and CountLine uses m_lineCount to pause at a full page.
 */
#include "shell/files/dir_command.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "kernel/console_break.h"
#include "kernel/disc_drives.h"
#include "kernel/drives.h"
#include "kernel/keyboard.h"
#include "lib/file_attributes.h"
#include "lib/path_name.h"
#include "lib/utf8.h"
#include "shell/files/entry_walk.h"
#include "shell/files/pattern_matches.h"
#include "shell/session.h"

namespace {

constexpr int32_t kNameField = 30;
constexpr int32_t kLinesPerPage = 23;
constexpr int32_t kScreenWidth = 80;
// Names are padded with middle dots of the console's code page.
constexpr char kPadByte = static_cast<char>(0xFA);

bool IsDirectory(const TDirEntry& entry)
{
    return (entry.GetAttributes() & kAttrDirectory) != 0;
}

// The drive's free bytes: its free 512-byte sectors, else the older
// service's free sectors of their own size, in 64 bits either way (host
// drives are usually larger than 4 GiB).
int64_t FreeBytes(uint32_t drive)
{
    uint64_t sectors = 0;
    if (GetDriveFreeSectors(drive, sectors) && sectors > 0)
        return static_cast<int64_t>(sectors * 512);
    uint32_t freeSectors = 0;
    uint16_t bytesPerSector = 0;
    uint32_t totalSectors = 0;
    GetDriveSpace(drive, freeSectors, bytesPerSector, totalSectors);
    return static_cast<int64_t>(freeSectors) * bytesPerSector;
}

// Widths count characters: a UTF-8 name takes one column a character.
int32_t Characters(const TString& text)
{
    return Utf8CharCount(text.GetData(), text.GetLength());
}

} // namespace

int TDirCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    // The codes may be joined to the option letter: "AH-S" comes with letter 0, and everything
    // after its first character is the code list.
    int first = std::toupper(static_cast<unsigned char>(name[0]));
    if (letter == 0 && (first == 'A' || first == 'O') && sign == 0 && !value)
        return first == 'A' ? ParseAttributes(name + 1) : ParseSortOrder(name + 1);
    switch (letter) {
    case 'A':
    case 'O':
        // These two take a code list and no sign; leaving the switch here reports the option as
        // invalid.
        if (sign != 0)
            break;
        // An empty list is valid: for A it clears both masks, so hidden and system entries appear
        // too, and for O it selects the default order.
        return letter == 'A' ? ParseAttributes(value ? value : "") : ParseSortOrder(value ? value : "");
    case 'P': return SetFlagOption(name, sign, value, &m_pause);
    case 'W': return SetFlagOption(name, sign, value, &m_wide);
    case 'S': return SetFlagOption(name, sign, value, &m_subdirectories);
    case 'B': return SetFlagOption(name, sign, value, &m_bare);
    case 'L': return SetFlagOption(name, sign, value, &m_lowerCase);
    default: break;
    }
    ReportInvalidSwitch(name);
    return kOptionError;
}

int TDirCommand::ParseAttributes(const char* letters)
{
    // The codes replace the default masks and do not add to them, so hidden entries stay excluded
    // only if the list says so.
    m_required = 0;
    m_excluded = 0;
    bool exclude = false;
    for (const char* at = letters; *at; ++at) {
        // A minus holds for the next letter only: "-HS" excludes hidden entries but requires the
        // system bit, and "-H-S" excludes both.
        if (*at == '-') {
            exclude = true;
            continue;
        }
        int32_t bit;
        switch (std::toupper(static_cast<unsigned char>(*at))) {
        case 'A': bit = kAttrArchive; break;
        case 'D': bit = kAttrDirectory; break;
        case 'H': bit = kAttrHidden; break;
        case 'R': bit = kAttrReadOnly; break;
        case 'S': bit = kAttrSystem; break;
        default: ReportInvalidSwitch(at); return kOptionError;
        }
        (exclude ? m_excluded : m_required) |= bit;
        exclude = false;
    }
    return kOptionAccepted;
}

int TDirCommand::ParseSortOrder(const char* letters)
{
    // Without letters the order is by name with the directories first.
    if (!*letters)
        letters = "NG";
    // Both lists get the same keys, so clearing and adding are done on the two together.
    auto clearOrder = [this] {
        m_files.ClearSortKeys();
        m_directories.ClearSortKeys();
        m_directoriesFirst = 0;
        m_directoriesLast = 0;
    };
    clearOrder();
    bool reversed = false;
    // For "G-SN" the directories are put first, then both lists get size in reverse and after it
    // name in normal order.
    for (const char* at = letters; *at; ++at) {
        if (*at == '-') {
            reversed = true;
            continue;
        }
        // Stays null for G and U, which add no sort key.
        void (TDirList::*key)() = nullptr;
        switch (std::toupper(static_cast<unsigned char>(*at))) {
        case 'N': key = reversed ? &TDirList::SortByNameReversed : &TDirList::SortByName; break;
        case 'S': key = reversed ? &TDirList::SortBySizeReversed : &TDirList::SortBySize; break;
        case 'E': key = reversed ? &TDirList::SortByExtensionReversed : &TDirList::SortByExtension; break;
        case 'D': key = reversed ? &TDirList::SortByTimeReversed : &TDirList::SortByTime; break;
        case 'G':
            // One flag is set and the other cleared; with both set, WriteEntries would write the
            // directories twice.
            m_directoriesFirst = reversed ? 0 : 1;
            m_directoriesLast = reversed ? 1 : 0;
            break;
        // U cancels what came before it, grouping included, but letters after it count again:
        // "NUS" leaves size alone.
        case 'U': clearOrder(); break;
        default: ReportInvalidSwitch(at); return kOptionError;
        }
        if (key) {
            (m_files.*key)();
            (m_directories.*key)();
        }
        reversed = false;
    }
    return kOptionAccepted;
}

int TDirCommand::Execute(char* text)
{
    // The defaults must be in place before the arguments are parsed, because the options overwrite
    // them during the parse. Hidden and system entries are left out and directories come first
    // unless an option says otherwise.
    m_required = 0;
    m_excluded = kAttrHidden | kAttrSystem;
    m_directoriesFirst = 1;
    m_directoriesLast = 0;
    m_subdirectories = m_pause = m_wide = m_bare = m_lowerCase = 0;
    if (!ParseArguments(text, 0))
        return 1;
    m_totalBytes = 0;
    // Grouped listings are read in ReadArgument, with masks of their own.
    if (!Grouped()) {
        m_files.SetRequiredAttributes(m_required);
        m_files.SetExcludedAttributes(m_excluded);
    }
    if (GetFirstArgument()) {
        // Only the first argument gives the header. The entries of all arguments are then merged,
        // sorted together and counted in one set of totals.
        WriteHeader(GetFirstArgument()->GetText());
        for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext())
            ReadArgument(argument->GetText());
    } else {
        WriteHeader("*");
        ReadArgument("*");
    }
    DropRepeatedNames(m_files, GetArgumentCount());
    DropRepeatedNames(m_directories, GetArgumentCount());
    m_files.Sort();
    m_directories.Sort();
    WriteEntries(m_wide != 0);
    if (ConsoleBreakPending())
        return 1; // Ctrl-C stopped the listing
    WriteTotals();
    return 0;
}

void TDirCommand::ReadArgument(const char* path)
{
    if (!Grouped()) {
        m_files.SetPath(path);
        return;
    }
    // One listing serves both lists. Files must match the masks with the
    // directory bit excluded, directories with it required; apart from that
    // bit the masks are the same, so the listing takes what either would
    // and the bit picks the list. Reading adds each entry at the head, so
    // the listing is turned round and each entry added at its list's head:
    // the order is that of reading into each list on its own.
    TDirList both;
    both.SetRequiredAttributes(m_required & ~kAttrDirectory);
    both.SetExcludedAttributes(m_excluded & ~kAttrDirectory);
    both.SetPath(path);
    both.Reverse();
    // Each node taken from the listing belongs to this loop until it is added to a list; one
    // without an entry goes to neither and has to be deleted here.
    while (TListBaseNode* node = both.TakeFirst()) {
        const TDirEntry* entry = static_cast<TDirListNode*>(node)->GetEntry();
        if (entry)
            (IsDirectory(*entry) ? m_directories : m_files).AddFirst(node);
        else
            delete node;
    }
}

void TDirCommand::WriteHeader(const char* path)
{
    TPathName pathName(path);
    // Kept for WriteTotals, which shows the free space of this drive even when later arguments
    // name others.
    m_drive = pathName.GetDrive();
    m_lineCount = 0;
    TDirList label;
    // The label is looked up as an entry of the root directory. Nothing is excluded, so a label
    // that is also hidden or system is still found.
    label.SetRequiredAttributes(kAttrLabel);
    label.SetExcludedAttributes(0);
    label.SetPath(TPathName(m_drive, TString("/*")));
    // Drives count from 0, so drive 2 is shown as C.
    WriteMessage(kDirDrive, 'A' + m_drive);
    if (label.GetCount() > 0)
        WriteMessage(kDirLabel, label.GetEntry(0).GetName().GetData());
    else
        WriteMessage(kDirNoLabel);
    ++m_lineCount;
    WriteMessage(kDirDirectory, pathName.GetFullPath().GetData());
    // The header takes 4 of the 23 lines, so the first pause comes after 19 lines of entries and
    // later ones after 23.
    m_lineCount += 3;
}

void TDirCommand::WriteEntries(bool wide)
{
    if (wide) {
        m_column = 0;
        // One width serves both lists, so it has to be known before the first cell is written.
        SetColumnWidth();
    }
    auto write = [this, wide](const TDirEntry& entry) {
        if (wide)
            WriteWideEntry(entry);
        else
            WriteLongEntry(entry);
        return 0;
    };
    if (m_directoriesFirst)
        VisitEntries(m_directories, write);
    VisitEntries(m_files, write);
    if (m_directoriesLast)
        VisitEntries(m_directories, write);
    // A row is otherwise ended only when the next cell does not fit, so the last one is still open
    // whenever a cell was written.
    if (wide && m_column > 0)
        Write("\r\n");
}

void TDirCommand::CountLine()
{
    ++m_lineCount;
    // Testing for equality is enough with the pause on: the count grows by one at a time and
    // starts again from 0 at each full page.
    if (!m_pause || m_lineCount != kLinesPerPage)
        return;
    m_lineCount = 0;
    WriteMessage(kPressAnyKey);
    uint16_t key = 0;
    WaitForKey(key);
    Write("\r\n");
}

void TDirCommand::WriteLongEntry(const TDirEntry& entry)
{
    // The line is made in one buffer and written at once. The name field
    // counts characters: a name is cut after 30 of them, a shorter one gets
    // a blank and dots up to 30.
    const TString& name = entry.GetName();
    // The cut falls between characters, so bytes can exceed 30 with multi-byte names while the
    // width cannot.
    int32_t bytes = Utf8PrefixBytes(name.GetData(), name.GetLength(), kNameField);
    std::string line(name.GetData(), static_cast<size_t>(bytes));
    int32_t width = Utf8CharCount(line.data(), bytes);
    if (width < kNameField) {
        // A name of 10 characters gets a blank and 30 - 10 - 1 = 19 dots; one of 29 gets only the
        // blank.
        line += ' ';
        line.append(static_cast<size_t>(kNameField - width - 1), kPadByte);
    }
    // The buffer is shared by the number, the date and the time, so each result is appended to the
    // line before the next one is formatted.
    char text[kFormattedSize];
    if (IsDirectory(entry)) {
        line += "<DIR>         ";
    } else {
        line += FormatGroupedNumber(text, entry.GetSize());
        m_totalBytes += entry.GetSize();
    }
    line += "  ";
    line += TSession::FormatDate(text, entry.GetTime());
    line += ' ';
    line += TSession::FormatTime(text, entry.GetTime());
    line += "\r\n";
    Write(line.c_str());
    CountLine();
}

void TDirCommand::SetColumnWidth()
{
    int32_t width = 1;
    VisitEntries(m_directories, [&width](const TDirEntry& entry) {
        // The two extra columns are for the brackets around a directory name.
        width = std::max(width, Characters(entry.GetName()) + 2);
        return 0;
    });
    VisitEntries(m_files, [&width](const TDirEntry& entry) {
        // An ungrouped listing has directories in this list too, and they need room for their
        // brackets as well.
        width = std::max(width, Characters(entry.GetName()) + (IsDirectory(entry) ? 2 : 0));
        return 0;
    });
    // Leaves a gap after the longest name: 12 characters make a column of 14.
    m_columnWidth = width + 2;
}

void TDirCommand::WriteWideEntry(const TDirEntry& entry)
{
    // A row stays below 80 columns: with cells of 16, a fifth would end at exactly 80, so a row
    // holds four.
    if (m_column + m_columnWidth >= kScreenWidth) {
        Write("\r\n");
        m_column = 0;
        CountLine();
    }
    TString cell;
    if (IsDirectory(entry)) {
        cell.AppendChar('[');
        cell += entry.GetName();
        cell.AppendText("] ");
    } else {
        cell += entry.GetName();
        cell.AppendChar(' ');
        m_totalBytes += entry.GetSize();
    }
    // Filling up by characters and not bytes keeps the columns aligned for names with multi-byte
    // characters.
    for (int32_t width = Characters(cell); width < m_columnWidth; ++width)
        cell.AppendChar(' ');
    Write(cell.GetData());
    m_column += m_columnWidth;
}

void TDirCommand::WriteTotals()
{
    WriteGroupedNumber(m_files.GetCount());
    WriteMessage(kDirFiles);
    // The entry writers have summed this up while writing, so the totals can only come after
    // WriteEntries.
    WriteGroupedNumber(m_totalBytes);
    WriteMessage(kDirBytes);
    WriteGroupedNumber(m_directories.GetCount());
    WriteMessage(kDirDirectories);
    WriteGroupedNumber(FreeBytes(static_cast<uint32_t>(m_drive)));
    WriteMessage(kDirBytesFree);
}
