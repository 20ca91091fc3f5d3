#include "shell/files/zip_extractor.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "kernel/console_break.h"
#include "kernel/directories.h"
#include "kernel/files.h"
#include "lib/path_name.h"
#include "shell/files/zip_deflate.h"
#include "shell/files/zip_entry.h"
#include "shell/files/zip_explode.h"
#include "shell/files/zip_reader.h"
#include "shell/files/zip_store.h"
#include "shell/files/zip_unshrink.h"

namespace {

constexpr uint32_t kInputSize = 8192;

bool Exists(const std::string& path)
{
    uint16_t attributes = 0;
    return GetFileAttributes(path.c_str(), attributes);
}

// Makes every directory on the way to the file. Existence is asked through
// the attributes rather than by opening a listing; only when the file's own
// folder is missing are the others looked at. `known` is the folder found
// or made last, so files of one folder look it up once.
void MakeParentDirectories(const std::string& path, std::string& known)
{
    size_t last = path.find_last_of("/\\");
    if (last == std::string::npos || last == 0)
        return;
    std::string folder = path.substr(0, last);
    if (folder == known)
        return;
    known = folder;
    if (Exists(folder))
        return;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\')
            continue;
        std::string prefix = path.substr(0, i);
        if (!Exists(prefix))
            CreateDirectory(prefix.c_str());
    }
}


// Creates the file the new version of the existing `target` is written to
// under the first spare name beside it that nothing uses (one exclusive
// create each); false when none is free.
bool CreateSpare(const std::string& target, std::string& spare, uint16_t& handle)
{
    TPathName path(target.c_str());
    bool taken = true;
    for (int i = 0; i < TPathName::kSpareNames && taken; ++i) {
        spare = path.GetSpareName(i).GetData();
        if (CreateNewFile(spare.c_str(), 0, handle, taken))
            return true;
    }
    return false;
}

// The reader's work buffer, made on first use.
uint8_t* WorkBuffer(std::unique_ptr<uint8_t[]>& buffer, uint32_t size)
{
    if (!buffer)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    return buffer.get();
}

// A byte that a text entry's output keeps as it is: no line end, no end mark
// and no other control byte up to CR.
bool IsPlainText(uint8_t byte)
{
    return byte > '\r' && byte != 0x1A;
}

// Whether one of the eight bytes of `word` is not plain text. A byte below
// 14, and one that is 0x1A (0 after the exclusive or), borrows from its top
// bit; a borrow only ever starts at such a byte, so the answer is exact.
bool HasOtherThanText(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kTops = 0x8080808080808080;
    uint64_t marks = word ^ (kOnes * 0x1A);
    return (((word - kOnes * ('\r' + 1)) & ~word) | ((marks - kOnes) & ~marks)) & kTops;
}

// How many bytes from the start of `data` are plain text, looked at eight
// at a time.
uint32_t PlainTextRun(const uint8_t* data, uint32_t length)
{
    uint32_t i = 0;
    for (uint64_t word; i + sizeof word <= length; i += sizeof word) {
        std::memcpy(&word, data + i, sizeof word);
        if (HasOtherThanText(word))
            break;
    }
    while (i < length && IsPlainText(data[i]))
        ++i;
    return i;
}

} // namespace

TUnzipExtractor::TUnzipExtractor(const TUnzipEntry& entry, const char* outputPath, bool existing, uint16_t created)
    : m_entry(entry), m_window(WorkBuffer(entry.GetOwner().GetWorkBuffers().window, kWindowSize)),
      m_output(created), m_target(outputPath), m_written(outputPath),
      m_input(WorkBuffer(entry.GetOwner().GetWorkBuffers().input, kInputSize))
{
    if (created != 0)
        return;
    MakeParentDirectories(m_target, entry.GetOwner().KnownFolder());
    bool made = existing ? CreateSpare(m_target, m_written, m_output) : CreateFile(outputPath, 0, m_output);
    if (!made)
        m_output = 0;
}

TUnzipExtractor::~TUnzipExtractor()
{
    Finish(false);
}

bool TUnzipExtractor::Unpack()
{
    m_ok = m_output != 0;
    if (!m_ok)
        return false;
    m_textMode = (m_entry.GetFlagBits() & kUnzipTextFile) != 0;
    if (m_textMode)
        m_text = WorkBuffer(m_entry.GetOwner().GetWorkBuffers().text, 2 * kWindowSize);
    m_position = m_entry.GetFileDataOffset();
    if (m_position < 0)
        return m_ok = false;
    m_remaining = m_entry.GetCompressedSize();
    // Stored data is as long as its compressed size, whatever the header says.
    m_expected = m_entry.GetMethod() == 0 ? m_entry.GetCompressedSize() : m_entry.GetUncompressedSize();
    Execute();
    return m_ok;
}

bool TUnzipExtractor::ReadBlock()
{
    int64_t wanted = std::min<int64_t>(kInputSize, m_remaining);
    m_inputPos = m_inputCount = 0;
    // Through the reader's blocks, which the local header was read from and
    // which often hold the data of the entries after it as well.
    TUnzip& archive = m_entry.GetOwner();
    int64_t done = wanted > 0 && archive.LoadBlockAt(m_position) ? archive.ReadBytes(m_input, wanted) : 0;
    if (done == 0) {
        m_remaining = 0; // the archive ends before the entry's data does
        return false;
    }
    m_inputCount = static_cast<uint32_t>(done);
    m_remaining -= done;
    m_position += done;
    return true;
}

int TUnzipExtractor::Refill()
{
    if (!ReadBlock())
        return -1;
    return m_input[m_inputPos++];
}

uint32_t TUnzipExtractor::TakeInput(const uint8_t*& data)
{
    if (m_inputPos >= m_inputCount && !ReadBlock())
        return 0;
    data = m_input + m_inputPos;
    uint32_t count = m_inputCount - m_inputPos;
    m_inputPos = m_inputCount;
    return count;
}

bool TUnzipExtractor::WriteAll(uint16_t handle, const uint8_t* data, uint32_t length)
{
    uint32_t done = 0;
    return WriteFile(handle, data, length, done) && done == length;
}

bool TUnzipExtractor::Output(const uint8_t* data, uint32_t length)
{
    if (ConsoleBreakPending())
        return false; // Ctrl-C: the output is removed
    m_crc = static_cast<uint32_t>(crc32(m_crc, data, length));
    m_produced += length;
    if (m_produced > m_expected)
        return false;
    if (m_output == 0 || length == 0)
        return true;
    if (!m_textMode)
        return WriteAll(m_output, data, length);
    // Text entries get CR LF line ends and lose their 0x1A end marks. A CR
    // swallows the LF after it, also when that LF starts the next block.
    // Runs of plain text are copied whole, and a piece that is all plain
    // text is written as it is. The loop works on locals, so that the
    // compiler keeps them in registers.
    uint8_t* text = m_text;
    bool pendingCr = m_pendingCr;
    bool ok = true;
    while (ok && length > 0) {
        uint32_t piece = std::min(length, kWindowSize);
        uint32_t run = PlainTextRun(data, piece);
        if (run == piece) {
            pendingCr = false;
            ok = WriteAll(m_output, data, piece);
            data += piece;
            length -= piece;
            continue;
        }
        uint32_t out = 0;
        for (uint32_t i = 0; i < piece;) {
            if (run > 0) {
                std::memcpy(text + out, data + i, run);
                out += run;
                i += run;
                pendingCr = false;
                if (i == piece)
                    break;
            }
            // A byte that is not plain text, and then the run after it.
            uint8_t byte = data[i++];
            run = PlainTextRun(data + i, piece - i);
            if (pendingCr) {
                pendingCr = false;
                if (byte == '\n')
                    continue;
            }
            if (byte == '\r' || byte == '\n') {
                text[out++] = '\r';
                text[out++] = '\n';
                pendingCr = byte == '\r';
            } else if (byte != 0x1A) {
                text[out++] = byte;
            }
        }
        ok = out == 0 || WriteAll(m_output, text, out);
        data += piece;
        length -= piece;
    }
    m_pendingCr = pendingCr;
    return ok;
}

bool TUnzipExtractor::Finish(bool keep)
{
    if (m_output == 0)
        return false;
    // The time is kept where it can be; the data counts, not the time.
    if (keep)
        SetFileTime(m_output, m_entry.GetTime());
    CloseFile(m_output);
    m_output = 0;
    // A replacement takes the target's place in one step; a target that
    // cannot be replaced (read-only) keeps its contents.
    bool ok = keep && (m_written == m_target || ReplaceFile(m_written.c_str(), m_target.c_str()));
    if (!ok)
        DeleteFile(m_written.c_str());
    return ok;
}

std::unique_ptr<TUnzipExtractor> CreateUnzipExtractor(const TUnzipEntry& entry, const char* outputPath, bool existing,
                                                      uint16_t created)
{
    switch (entry.GetMethod()) {
    case 0: return std::make_unique<TUnzipStoreExtractor>(entry, outputPath, existing, created);
    case 1: return std::make_unique<TUnzipUnshrinkExtractor>(entry, outputPath, existing, created);
    case 6: return std::make_unique<TUnzipExplodeExtractor>(entry, outputPath, existing, created);
    case 8: return std::make_unique<TUnzipDeflateExtractor>(entry, outputPath, existing, created);
    default: return nullptr;
    }
}
