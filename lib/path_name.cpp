/*
 * Splits, joins and completes path text and runs file operations on it through kernel calls. The
 * text sits in the TString base; splitting cuts at the last separator behind the drive prefix, and
 * the file operations build on that, as when MakeDir climbs to the parent or Transfer names its
 * target. Current directories are asked from the kernel at each call, so a relative path may
 * complete differently later. Transfer copies to a spare name first, whereas AppendTo writes into
 * the destination itself and cuts it back on failure.
 */
#include "lib/path_name.h"

#include "kernel/console_break.h"
#include "kernel/directories.h"
#include "kernel/drives.h"
#include "kernel/files.h"
#include "lib/dir_list.h"
#include "lib/file.h"
#include "lib/file_attributes.h"

#include <memory>
#include <vector>

namespace {

// Copies move up to 64 MiB in one step, in the host; between steps Ctrl-C
// is looked for.
constexpr int32_t kBlockSize = 64 << 20;
constexpr uint32_t kDirectoryBufferSize = 512;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Falls back to 0, which is drive a:, when the kernel gives no current drive.
int CurrentDrive()
{
    uint32_t drive = 0;
    return GetCurrentDrive(drive) ? static_cast<int>(drive) : 0;
}

// The kernel's directory text of the drive, without leading separators
// ("" when it cannot be read).
TString DriveDirectoryText(int drive)
{
    char buffer[kDirectoryBufferSize];
    // A negative drive must be caught before the cast, which would turn it into a huge drive
    // number.
    if (drive < 0 || !GetCurrentDirectory(static_cast<uint32_t>(drive), buffer, sizeof buffer))
        return TString("");
    const char* text = buffer;
    // Callers put "x:\" in front themselves, so a separator kept here would be doubled.
    while (IsSeparator(*text))
        ++text;
    return TString(text);
}

// "x:\" and the drive's current directory; x is the given letter.
TString DriveDirectory(int drive, char letter)
{
    TString path;
    path.AppendChar(letter);
    path.AppendText(":\\");
    path += DriveDirectoryText(drive);
    return path;
}

// The path begins with a drive prefix: a letter and ':'.
bool StartsWithDrive(const TString& path)
{
    return IsLetter(path.GetChar(0)) && path.GetChar(1) == ':';
}

// Length of the drive prefix that splitting honours (paths longer than two
// characters with a letter and ':').
int32_t SplitPrefix(const TString& path)
{
    // A bare "c:" gives 0 and is split like a plain name, while "c:x" gives 2.
    return path.GetLength() > 2 && StartsWithDrive(path) ? 2 : 0;
}

// Position of the last separator at or after `from`, -1 when none.
int32_t LastSeparator(const TString& path, int32_t from)
{
    const char* text = path.GetData();
    for (int32_t i = path.GetLength() - 1; i >= from; --i) {
        if (IsSeparator(text[i]))
            return i;
    }
    return -1;
}

TString Slice(const TString& text, int32_t offset, int32_t length)
{
    TString result;
    // Substring takes the length before the offset, the reverse of this helper's own order.
    text.Substring(result, length, offset, 0);
    return result;
}

// Copies blocks to the end of the source; false when a block could not be
// copied. `copied` counts the bytes. Ctrl-C stops the copy as incomplete.
bool CopyBlocks(TFile& source, TFile& target, int64_t& copied)
{
    copied = 0;
    for (;;) {
        if (ConsoleBreakPending())
            return false;
        // A negative count is a failure and 0 ends the loop as success. Since 0 does not prove
        // that the source was read to its end, callers also compare `copied` with the source's
        // size.
        int32_t moved = target.CopyFrom(source, kBlockSize);
        if (moved <= 0)
            return moved == 0;
        copied += moved;
    }
}

// Both paths name one existing file (any spelling, hard links), or the check
// itself failed: either way nothing may be copied.
bool SameOrUnknown(const TPathName& a, const TPathName& b)
{
    bool same = false;
    return !IsSameFile(a.GetData(), b.GetData(), same) || same;
}

} // namespace

TPathName::TPathName()
    : TPathName(CurrentDrive())
{
}

TPathName::TPathName(int drive)
    : TString(DriveDirectory(drive, static_cast<char>('a' + drive)))
{
}

TPathName::TPathName(const char* text)
{
    Set(text);
}

TPathName::TPathName(const TString& text)
{
    Set(text.GetData());
}

TPathName::TPathName(int drive, const TString& rest)
{
    AppendChar(static_cast<char>('a' + drive));
    AppendChar(':');
    AppendText(rest.GetData());
}

TPathName::TPathName(int drive, const TString& directory, const TString& name)
{
    AppendChar(static_cast<char>('a' + drive));
    AppendChar(':');
    AppendText(directory.GetData());
    AppendChar('/');
    AppendText(name.GetData());
}

TPathName::TPathName(const TPathName& other) = default;

TPathName::~TPathName() = default;

TPathName& TPathName::operator=(const TPathName& other)
{
    TString::operator=(other);
    return *this;
}

TPathName& TPathName::operator=(const TString& other)
{
    TString::operator=(other);
    return *this;
}

TPathName& TPathName::operator=(const char* text)
{
    TString::operator=(text ? text : "");
    return *this;
}

TString TPathName::ToString() const
{
    return TString(*this);
}

void TPathName::Set(const char* text)
{
    if (!text)
        text = "";
    TString value(text);
    int32_t length = value.GetLength();
    // Drive 2 with the directory "dir" turns "C:" and "C:." into "C:\dir": the letter is lowered
    // only to get the drive number and keeps its case in the text.
    if (length == 1 && text[0] == '.') {
        TString::operator=(TPathName(CurrentDrive()));
    } else if ((length == 2 || (length == 3 && text[2] == '.')) && IsLetter(text[0]) && text[1] == ':') {
        TString::operator=(DriveDirectory(LowerLetter(text[0]) - 'a', text[0]));
    } else {
        TString::operator=(value);
    }
}

// Leading separators of the part matter only when the path is ".": with keepSeparators "\x"
// replaces it as a whole, otherwise "x" does. In the other cases the stripped part is used, so
// "dir" and "\x" give "dir\x". An empty part still adds the separator: "dir" becomes "dir\".
void TPathName::Append(const char* part, bool keepSeparators)
{
    const char* stripped = part;
    while (IsSeparator(*stripped))
        ++stripped;
    int32_t length = GetLength();
    if (length == 1 && GetChar(0) == '.') {
        TString::operator=(TString(keepSeparators ? part : stripped));
    } else if (length > 0 && IsSeparator(GetChar(length - 1))) {
        AppendText(stripped);
    } else if (length > 0 && stripped[0] != '.') {
        AppendChar('\\');
        AppendText(stripped);
    } else {
        AppendText(stripped);
    }
}

TPathName& TPathName::operator+=(const TString& part)
{
    TString copy(part); // the part may share this path's text
    Append(copy.GetData(), true);
    return *this;
}

TPathName& TPathName::operator+=(const char* part)
{
    // The copy also covers a pointer into this path's own text, which the append may move or
    // overwrite.
    TString copy(part ? part : "");
    Append(copy.GetData(), false);
    return *this;
}

// Unlike Append, a leading '.' does not suppress the separator: "dir" with ".x" gives "dir\.x",
// where += gives "dir.x".
TPathName TPathName::Join(const TString& name) const
{
    const char* stripped = name.GetData();
    while (IsSeparator(*stripped))
        ++stripped;
    int32_t length = GetLength();
    TPathName result(*this);
    if (length == 1 && GetChar(0) == '.') {
        result.TString::operator=(TString(stripped));
        return result;
    }
    // A bare drive "x:" stands for that drive's current directory, so its
    // names follow without a separator instead of landing in the root.
    bool bareDrive = length == 2 && StartsWithDrive(*this);
    if (length > 0 && !bareDrive && !IsSeparator(GetChar(length - 1)))
        result.AppendChar('\\');
    result.AppendText(stripped);
    return result;
}

bool TPathName::HasDrive() const
{
    return GetLength() > 1 && GetChar(1) == ':';
}

bool TPathName::IsAbsolute() const
{
    if (GetLength() <= 1)
        return false;
    if (GetChar(1) == ':')
        return GetChar(2) == '\\';
    return GetChar(0) == '\\';
}

int TPathName::GetDrive() const
{
    // Both letter cases give one number: "C:" and "c:" are 2.
    if (StartsWithDrive(*this))
        return LowerLetter(GetChar(0)) - 'a';
    return CurrentDrive();
}

// The cut drops the last separator unless it is the root's. "c:\a\b" has its last one at 4 and
// gives "c:\a"; "c:\a" has it at 2, right behind the prefix, and gives "c:\" because "c:" would
// mean the current directory. "c:a" gives "c:" and a plain name gives "".
TString TPathName::GetDirectory() const
{
    int32_t prefix = SplitPrefix(*this);
    int32_t last = LastSeparator(*this, prefix);
    if (last < 0)
        return Slice(*this, 0, prefix);
    if (last == prefix)
        return Slice(*this, 0, prefix + 1);
    return Slice(*this, 0, last);
}

TString TPathName::GetFileName() const
{
    int32_t prefix = SplitPrefix(*this);
    int32_t last = LastSeparator(*this, prefix);
    // Without a separator the name starts behind the drive, so "c:a" gives "a". A path that ends
    // with a separator has an empty name.
    int32_t start = last < 0 ? prefix : last + 1;
    return Slice(*this, start, GetLength() - start);
}

TString TPathName::GetFullPath() const
{
    // A letter and ':' is a drive prefix even in a two-character path, so
    // "c:" completes to drive c's directory instead of gaining a second prefix.
    TString result;
    if (StartsWithDrive(*this)) {
        result = *this;
    } else {
        result.AppendChar(static_cast<char>('a' + CurrentDrive()));
        result.AppendChar(':');
        result += *this;
    }
    // A separator behind the prefix means that the path starts at the root, so nothing is missing.
    // A path such as "\x" only gains the current drive here.
    if (result.GetLength() > 2 && IsSeparator(result.GetChar(2)))
        return result;
    char letter = LowerLetter(result.GetChar(0));
    // With "dir" as drive c's directory, "c:x" becomes "c:\dir\x" and "c:" becomes "c:\dir". Parts
    // such as ".." are joined as they stand and not resolved.
    TString rest = Slice(result, 2, result.GetLength() - 2);
    TString directory = DriveDirectoryText(letter - 'a');
    TString full;
    full.AppendChar(letter);
    full.AppendText(":\\");
    full += directory;
    if (rest.GetLength() > 0) {
        // The root's directory text is empty: no doubled separator.
        if (directory.GetLength() > 0)
            full.AppendChar('\\');
        full += rest;
    }
    return full;
}

int TPathName::GetAttributes() const
{
    uint16_t attributes = 0;
    // The kernel's word has 16 bits, so a successful result lies in 0 to 65535 and cannot be
    // mistaken for -1.
    return GetFileAttributes(GetData(), attributes) ? attributes : -1;
}

int TPathName::SetAttributes(int attributes) const
{
    return SetFileAttributes(GetData(), static_cast<uint16_t>(attributes)) ? 1 : 0;
}

int TPathName::IsDirectory() const
{
    int attributes = GetAttributes();
    // The test for -1 has to come first: all its bits are set, so a missing path would otherwise
    // pass as a directory.
    return attributes != -1 && (attributes & kAttrDirectory) ? 1 : 0;
}

int TPathName::IsFile() const
{
    int attributes = GetAttributes();
    return attributes != -1 && !(attributes & kAttrDirectory) ? 1 : 0;
}

int TPathName::IsSameFileAs(const TPathName& other) const
{
    bool same = false;
    // A failed check answers 0 here, whereas SameOrUnknown treats it as "same" to hold back a
    // copy.
    return ::IsSameFile(GetData(), other.GetData(), same) && same ? 1 : 0;
}

int TPathName::Delete() const
{
    return DeleteFile(GetData()) ? 1 : 0;
}

int TPathName::RemoveDir() const
{
    return RemoveDirectory(GetData()) ? 1 : 0;
}

int TPathName::MakeDir() const
{
    // "x\" and "x\\" name the directory x: its parent is that of x.
    int32_t length = GetLength();
    // Length of the root that trimming must leave: 3 for "c:\", 1 for "\". "c:\a\\" is cut from 6
    // to 4 characters, "c:\a", while "c:\" stays whole.
    int32_t root = (StartsWithDrive(*this) ? 2 : 0) + 1;
    int32_t trimmed = length;
    while (trimmed > root && IsSeparator(GetChar(trimmed - 1)))
        --trimmed;
    if (trimmed < length)
        return TPathName(Slice(*this, 0, trimmed)).MakeDir();
    int attributes = GetAttributes();
    // An existing directory is a success, but a file of that name is a failure.
    if (attributes != -1)
        return attributes & kAttrDirectory ? 1 : 0;
    // Climbs until a parent exists, then creates downwards: with only "c:\" present, "c:\a\b"
    // first makes "c:\a" through the recursion and then itself. Parents already made stay when a
    // later step fails.
    TString parentText = GetDirectory();
    if (parentText.GetLength() > 0) {
        TPathName parent;
        // Set turns the parent "c:" of "c:x" into drive c's current directory, which can be looked
        // up.
        parent.Set(parentText.GetData());
        // A root that does not exist is its own parent: stop there.
        if (parent.Compare(*this) == 0)
            return 0;
        int parentAttributes = parent.GetAttributes();
        if (parentAttributes == -1) {
            if (!parent.MakeDir())
                return 0;
        } else if (!(parentAttributes & kAttrDirectory)) {
            return 0;
        }
    }
    return CreateDirectory(GetData()) ? 1 : 0;
}

int TPathName::RemoveTree() const
{
    bool link = false;
    // A path whose link state cannot be determined is refused like a link, so nothing outside the
    // tree gets listed and deleted.
    if (!IsDirectory() || !IsSymbolicLink(GetData(), link) || link)
        return 0;
    TDirList list = GetDirList();
    for (bool more = list.GotoFirst(); more; more = list.GotoNext()) {
        const TDirEntry& entry = list.GetCurrent();
        TString name = entry.GetName();
        // These entries name the directory itself and its parent; recursing into them would leave
        // the tree or never end.
        if (name.Compare(TString(".")) == 0 || name.Compare(TString("..")) == 0)
            continue;
        const TPathName& path = entry.GetPath();
        if (!IsSymbolicLink(path.GetData(), link))
            return 0;
        // The link test comes before the directory attribute, so a link to a directory is deleted
        // as an entry and not entered. The result of Delete is not looked at; the final RemoveDir
        // decides. A subtree that fails stops the work at once, and what was removed before stays
        // removed.
        if (link || !(entry.GetAttributes() & kAttrDirectory))
            path.Delete();
        else if (!path.RemoveTree())
            return 0;
    }
    return RemoveDir();
}

TFile TPathName::Open() const
{
    return TFile(GetData());
}

TFile TPathName::Create(int attributes) const
{
    return TFile(GetData(), attributes);
}

TDirList TPathName::GetDirList() const
{
    return TDirList(*this);
}

// The pattern names entries of this directory, so ".*" stays separated.
TDirList TPathName::GetDirList(const TString& pattern) const
{
    return TDirList(Join(pattern));
}

TDirList TPathName::GetDirList(const char* pattern) const
{
    return TDirList(Join(TString(pattern ? pattern : "")));
}

int TPathName::CopyTo(const TPathName& destination) const
{
    return Transfer(destination, false);
}

int TPathName::MoveTo(const TPathName& destination) const
{
    return Transfer(destination, true);
}

int TPathName::Transfer(const TPathName& destination, bool move) const
{
    // Held by pointer so that a move can close the source before deleting it.
    auto source = std::make_unique<TFile>(GetData());
    if (!source->IsOpen())
        return 0;
    TDateTime time = source->GetTime();
    int attributes = GetAttributes();
    int64_t sourceSize = source->GetSize();
    // Copying "a\x" to an existing directory "b" gives the target "b\x".
    TPathName target = destination.IsDirectory() ? destination.Join(GetFileName()) : destination;
    if (SameOrUnknown(*this, target))
        return 0;
    TPathName written = target.GetSpareName();
    bool complete;
    {
        // The inner scope closes the output before the file is replaced or deleted by name.
        TFile output(written.GetData(), 0);
        if (!output.IsOpen())
            return 0;
        int64_t copied = 0;
        // A failed read also ends the copy early: only the full size counts.
        complete = CopyBlocks(*source, output, copied) && copied >= sourceSize;
        // Set after the last block, so that no later write of this copy changes the time again.
        if (complete)
            output.SetTime(time);
    }
    // An incomplete copy never reaches ReplaceFile; on either failure the spare file is removed
    // and the target keeps its old content.
    if (!complete || !ReplaceFile(written.GetData(), target.GetData())) {
        written.Delete();
        return 0;
    }
    // A failure to set the attributes does not change the result, since the content is already in
    // place.
    if (attributes != -1)
        target.SetAttributes(attributes);
    if (move) {
        // The source is closed first, then deleted. When the deletion fails the result is 0
        // although the target is already written, so both files exist.
        source.reset();
        if (!Delete())
            return 0;
    }
    return 1;
}

int TPathName::AppendTo(const TPathName& destination) const
{
    // Appending a file to itself could go on feeding the copy its own output.
    if (SameOrUnknown(*this, destination))
        return 0;
    TFile source(GetData());
    TFile output(destination.GetData());
    if (!source.IsOpen() || !output.IsOpen())
        return 0;
    int64_t oldSize = output.GetSize();
    int64_t sourceSize = source.GetSize();
    output.SetPosition(oldSize);
    int64_t copied = 0;
    // Undoes a partial append: if 40 of 60 bytes reached a file of 100, it is cut back to 100.
    if (!CopyBlocks(source, output, copied) || copied < sourceSize) {
        output.SetSize(oldSize);
        return 0;
    }
    return 1;
}

TPathName TPathName::GetSpareName() const
{
    for (int i = 0; i < kSpareNames; ++i) {
        TPathName spare = GetSpareName(i);
        if (spare.GetAttributes() == -1)
            return spare;
    }
    return TPathName("");
}

TPathName TPathName::GetSpareName(int index) const
{
    TPathName folder;
    // Assigned rather than constructed, because the constructor goes through Set and would turn
    // the "c:" of "c:x" into a full directory. Assignment keeps "c:", and Join then gives
    // "c:.x.~0".
    folder = GetDirectory();
    TString name(".");
    name += GetFileName();
    name.AppendText(".~");
    // One digit is enough because kSpareNames is 10. Index 3 for "dir\a.txt" gives
    // "dir\.a.txt.~3".
    name.AppendChar(static_cast<char>('0' + index));
    return folder.Join(name);
}

TPathName operator+(const TPathName& path, const TString& part)
{
    TPathName result(path);
    result += part;
    return result;
}

TPathName operator+(const TPathName& path, const char* part)
{
    TPathName result(path);
    result += part;
    return result;
}
