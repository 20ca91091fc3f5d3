/*
 * Opens a zip archive, lists its entries and serves its bytes through a block buffer. Open
 * searches back from the file's end for the end record, works out how far the archive is shifted
 * within the file, and builds a TUnzipEntry for each central-directory header. ReadBytes and its
 * callers share one cursor, which LoadBlockAt and Seek place, so code that reads elsewhere during
 * the scan has to put it back. Offsets recorded in the archive go through Seek, real file
 * positions through LoadBlockAt.
 */
#include "shell/files/zip_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kernel/files.h"
#include "shell/files/zip_entry.h"
#include "shell/files/zip_names.h"

namespace {

constexpr int64_t kEndRecordLength = 22;
// Covers the 22-byte record plus the longest comment its 16-bit length can declare, 65557 bytes
// together.
constexpr int64_t kEndSearchLength = 66000;
constexpr uint32_t kMaxNameLength = 512;

} // namespace

TUnzip::TUnzip() : m_buffer(kBlockSize), m_spare(kBlockSize) {}

TUnzip::TUnzip(const char* path) : TUnzip()
{
    Open(path);
}

TUnzip::~TUnzip()
{
    Close();
}

// Open calls this first, so one reader can take several archives in turn. Entries handed out by
// GetEntry are destroyed here.
void TUnzip::Close()
{
    if (m_handle != 0)
        CloseFile(m_handle);
    m_handle = 0;
    m_entries.clear();
    m_knownFolder.clear(); // folders of another archive may be gone
    if (m_outputFolderHandle != 0)
        CloseFolder(m_outputFolderHandle);
    m_outputFolderHandle = 0;
    m_outputFolder.clear();
}

// Keeps the folder of the last output file open, so that further files of that folder are created
// by their bare name. For out/a/b.txt the folder is out/a and the name b.txt. When false comes
// back, exists tells whether the path was taken already.
bool TUnzip::CreateNewOutputFile(const char* path, uint16_t& handle, bool& exists)
{
    exists = false;
    std::string_view text(path);
    size_t last = text.find_last_of("/\\");
    if (last == std::string_view::npos || last + 1 == text.size())
        return CreateNewFile(path, 0, handle, exists);
    // A drive's root folder keeps its separator.
    size_t folderLength = last == 0 || text[last - 1] == ':' ? last + 1 : last;
    // A folder that could not be opened leaves the handle 0, so the next call tries again even for
    // the same folder.
    if (m_outputFolderHandle == 0 || text.substr(0, folderLength) != m_outputFolder) {
        if (m_outputFolderHandle != 0)
            CloseFolder(m_outputFolderHandle);
        m_outputFolder = text.substr(0, folderLength);
        if (!OpenFolder(m_outputFolder.c_str(), m_outputFolderHandle))
            m_outputFolderHandle = 0; // not there yet: made on the way by the path
    }
    if (m_outputFolderHandle != 0 && CreateNewFileIn(m_outputFolderHandle, path + last + 1, 0, handle, exists))
        return true;
    // What the folder cannot take (it may be gone) goes by the whole path.
    return !exists && CreateNewFile(path, 0, handle, exists);
}

// The reader keeps ownership; an index out of range gives null.
TUnzipEntry* TUnzip::GetEntry(int index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

void TUnzip::SetLevelCallback(TUnzipLevelCallback callback, void* userData)
{
    m_levelCallback = callback;
    m_userData = userData;
}

void TUnzip::MessageLevel(int level, const char* format, ...)
{
    if (m_levelCallback == nullptr)
        return;
    // Most texts fit the line buffer; long names and paths get a text sized
    // to what they need.
    char line[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second formatting needs its own copy.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The returned length leaves out the closing NUL, so a text of exactly 512 characters already
    // takes the larger buffer.
    if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
        m_levelCallback(*this, level, line);
    } else if (length >= 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        m_levelCallback(*this, level, text.data());
    }
    va_end(again);
}

bool TUnzip::Open(const char* path)
{
    Close();
    if (!OpenFile(path, 0, m_handle)) {
        m_handle = 0;
        MessageLevel(kUnzipError, "error:  cannot open zipfile [ %s ]\n", path);
        return false;
    }
    uint32_t size = 0;
    // If the size is unknown the length is 0, and the search for the end record then fails.
    m_archiveLength = GetFileSize(m_handle, size) ? size : 0;
    if (ScanArchive(path))
        return true;
    CloseFile(m_handle);
    m_handle = 0;
    return false;
}

// Moves on to the bytes right after the current block. It sets the file position itself, because
// other reads may have moved it in between.
bool TUnzip::FillBlock()
{
    int64_t next = m_blockOffset + m_filled;
    uint32_t done = 0;
    if (next >= m_archiveLength || !SetFilePosition(m_handle, static_cast<uint32_t>(next)) ||
        !ReadFile(m_handle, m_buffer.data(), kBlockSize, done) || done == 0)
        return false;
    m_blockOffset = next;
    m_cursor = 0;
    m_filled = done;
    return true;
}

// Puts the cursor at a file position, reading the block around it only when neither the current
// nor the spare buffer holds it. The position just past the last byte is accepted too. Since the
// archive length comes from a 32-bit size, the narrowing casts lose nothing.
bool TUnzip::LoadBlockAt(int64_t filePosition)
{
    if (filePosition < 0 || filePosition > m_archiveLength)
        return false;
    int64_t inBlock = filePosition % kBlockSize;
    int64_t blockStart = filePosition - inBlock;
    // An emptied block has offset 0 and would pass for the file's first block without the test of
    // m_filled.
    if (blockStart == m_blockOffset && inBlock <= m_filled && m_filled > 0) {
        m_cursor = inBlock;
        return true;
    }
    // The block before is kept: a look elsewhere and the way back read once.
    std::swap(m_buffer, m_spare);
    // The count and offset must move together with their buffer, or they would describe the wrong
    // bytes.
    std::swap(m_filled, m_spareFilled);
    std::swap(m_blockOffset, m_spareOffset);
    if (blockStart == m_blockOffset && inBlock <= m_filled && m_filled > 0) {
        m_cursor = inBlock;
        return true;
    }
    uint32_t done = 0;
    if (!SetFilePosition(m_handle, static_cast<uint32_t>(blockStart)) ||
        !ReadFile(m_handle, m_buffer.data(), kBlockSize, done) || done < inBlock) {
        // The failed read may have overwritten the buffer, so it is marked empty; the block now in
        // the spare stays usable.
        m_blockOffset = 0;
        m_cursor = m_filled = 0;
        return false;
    }
    m_blockOffset = blockStart;
    m_filled = done;
    m_cursor = inBlock;
    return true;
}

// Block offset and cursor add up to a plain file position, so this works even if the block has
// been replaced since the position was saved.
void TUnzip::RestorePosition(const TPosition& position)
{
    if (!LoadBlockAt(position.blockOffset + position.cursor)) {
        m_blockOffset = position.blockOffset;
        m_cursor = m_filled = 0;
    }
}

// Crosses block borders as needed and returns the bytes delivered, fewer than count when the
// archive ends or a read fails.
int64_t TUnzip::ReadBytes(void* buffer, int64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (m_cursor >= m_filled && !FillBlock())
            break;
        int64_t piece = std::min(count - delivered, m_filled - m_cursor);
        memcpy(out + delivered, m_buffer.data() + m_cursor, static_cast<size_t>(piece));
        m_cursor += piece;
        delivered += piece;
    }
    return delivered;
}

// With 50 extra bytes in front, the recorded offset 900 is file position 950.
bool TUnzip::Seek(int64_t offset)
{
    return LoadBlockAt(offset + m_extraBytes);
}

// Consumes the four bytes whether or not they match, so a caller that only tests must seek back.
bool TUnzip::ReadSignature(uint8_t second, uint8_t third)
{
    uint8_t signature[4];
    return ReadBytes(signature, 4) == 4 && signature[0] == 'P' && signature[1] == 'K' && signature[2] == second &&
           signature[3] == third;
}

bool TUnzip::ScanArchive(const char* path)
{
    // Blocks of an archive opened before could match by offset, so both buffers are emptied first.
    m_blockOffset = m_cursor = m_filled = 0;
    m_spareOffset = m_spareFilled = 0;
    m_extraBytes = 0;
    MessageLevel(kUnzipProgress, "Archive:  %s\n", path);
    if (!FindEndOfCentralDirectory(path) || m_thisDisk != 0)
        return false;
    int64_t realEnd = m_endRecordOffset;
    int64_t expectedEnd = static_cast<int64_t>(m_centralOffset) + m_centralSize;
    // An end record found at 1100 with a directory of 150 bytes at 900 gives 1100 - 1050 = 50. A
    // negative result means the file is shorter than its records say.
    m_extraBytes = realEnd - expectedEnd;
    if (m_extraBytes < 0) {
        MessageLevel(kUnzipError, "error [%s]:  missing %lld bytes in zipfile\n", path,
                     static_cast<long long>(-m_extraBytes));
        return false;
    }
    if (m_extraBytes > 0 && m_centralOffset == 0 && m_centralSize != 0) {
        MessageLevel(kUnzipError, "error [%s]:  NULL central directory offset\n", path);
        return false;
    }
    if (m_extraBytes > 0)
        MessageLevel(kUnzipError, "warning [%s]:  %lld extra byte(s) at beginning or within zipfile\n", path,
                     static_cast<long long>(m_extraBytes));
    // An empty archive counts as opened, with no entries.
    if (expectedEnd == 0 && m_centralSize == 0) {
        MessageLevel(kUnzipError, "warning [%s]:  zipfile is empty\n", path);
        return true;
    }
    if (!Seek(m_centralOffset) || !ReadSignature(1, 2)) {
        // This second try without the shift only selects the message; the scan fails in either
        // case.
        m_extraBytes = 0;
        bool sought = Seek(m_centralOffset);
        if (sought && ReadSignature(1, 2))
            MessageLevel(kUnzipError, "error [%s]:  reported length of central directory too long\n", path);
        else if (!sought)
            MessageLevel(kUnzipError, "error [%s]:  start of central directory not found\n", path);
        return false;
    }
    // The test above has consumed the first signature, which the loop reads again.
    if (!Seek(m_centralOffset))
        return false;
    // Each entry takes at least 46 bytes of the file, so the loop ends.
    while (ReadSignature(1, 2))
        m_entries.push_back(std::make_unique<TUnzipEntry>(*this));
    // The loop stopped at the first four bytes that are no central header signature, normally
    // those of the end record.
    return true;
}

// Searches backwards, so the match nearest the file's end wins. The length must not exceed the
// archive's; below 22 nothing is found.
bool TUnzip::SearchEndRecord(int64_t searchLength, int64_t& recordOffset)
{
    int64_t start = m_archiveLength - searchLength;
    std::vector<uint8_t> tail(static_cast<size_t>(searchLength));
    uint32_t done = 0;
    if (!SetFilePosition(m_handle, static_cast<uint32_t>(start)) ||
        !ReadFile(m_handle, tail.data(), static_cast<uint32_t>(searchLength), done) || done != searchLength)
        return false;
    for (int64_t at = searchLength - kEndRecordLength; at >= 0; --at) {
        const uint8_t* p = tail.data() + at;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6) {
            recordOffset = start + at;
            return true;
        }
    }
    return false;
}

bool TUnzip::FindEndOfCentralDirectory(const char* path)
{
    int64_t recordOffset = 0;
    if (!SearchEndRecord(std::min(m_archiveLength, kEndSearchLength), recordOffset)) {
        MessageLevel(kUnzipError, "[%s]\n", path);
        MessageLevel(kUnzipError, "End-of-central-directory signature not found. Probably no zip archive\n");
        return false;
    }
    uint8_t record[kEndRecordLength];
    // Reading through the block buffer leaves the cursor right behind the record, where
    // PrintComment expects the comment.
    if (!LoadBlockAt(recordOffset) || ReadBytes(record, kEndRecordLength) != kEndRecordLength)
        return false;
    m_thisDisk = ReadLe16(record + 4);
    m_centralSize = ReadLe32(record + 12);
    m_centralOffset = ReadLe32(record + 16);
    m_commentLength = ReadLe16(record + 20);
    m_endRecordOffset = recordOffset;
    PrintComment(m_commentLength);
    return true;
}

void TUnzip::PrintComment(uint32_t length)
{
    // The comment, also an empty one, is followed by a line end.
    if (m_levelCallback == nullptr)
        return;
    // The text goes to the callback directly and not through MessageLevel, so a percent sign in it
    // is not taken for a format. NULs are dropped because they would cut the text short.
    std::vector<char> piece(length);
    int64_t got = ReadBytes(piece.data(), length);
    std::string text;
    for (int64_t i = 0; i < got; ++i)
        if (piece[static_cast<size_t>(i)] != '\r' && piece[static_cast<size_t>(i)] != '\0')
            text += piece[static_cast<size_t>(i)];
    if (got > 0)
        m_levelCallback(*this, kUnzipProgress, text.c_str());
    m_levelCallback(*this, kUnzipProgress, "\n");
}

// Reads the name at the cursor. An empty or incomplete name gives false.
bool TUnzip::ReadName(std::string& name, uint32_t length, bool utf8)
{
    uint32_t wanted = length;
    if (length > kMaxNameLength) {
        MessageLevel(kUnzipError, "warning:  filename too long--truncating.\n");
        wanted = kMaxNameLength;
    }
    std::vector<char> bytes(wanted);
    if (wanted == 0 || ReadBytes(bytes.data(), wanted) != wanted)
        return false;
    // The name ends at its first NUL, as a C text would.
    name.assign(bytes.data(), strnlen(bytes.data(), wanted));
    // Names not marked as UTF-8 take two steps in this order, as the second expects the ISO text
    // made by the first.
    if (!utf8) {
        ConvertOemToIso(name);
        ConvertIsoToUtf8(name);
    }
    CopyLowerCase(name);
    // The rest is skipped so that the cursor ends up behind the whole name: of 600 bytes, 512 are
    // read and 88 skipped.
    if (wanted < length) {
        MessageLevel(kUnzipError, "[ %s ]\n", name.c_str());
        Skip(length - wanted);
    }
    return true;
}
