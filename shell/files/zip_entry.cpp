/*
 * Reads one archive entry's headers and extracts it to a file. The constructor reads the central
 * header, then the local header it points to, and the entry is valid only if both agree.
 * ExtractIfNeeded first tries to create the output file; if that fails, NeedsExtract compares
 * time, size and CRC with the file on disc. All extraction ends in ExtractTo, which runs an
 * extractor, checks the CRC and has the extractor finish the file. The reader m_owner is shared,
 * so its position matters: the central header is read in sequence, and the local one must leave
 * the position as it was.
 */
#include "shell/files/zip_entry.h"

#include <cstring>
#include <vector>
#include <zlib.h>

#include "kernel/files.h"
#include "lib/file_attributes.h"
#include "shell/files/zip_extractor.h"
#include "shell/files/zip_reader.h"

namespace {

// The version times ten: 20 stands for 2.0, as the message in ReadCentralHeader prints it.
constexpr uint8_t kMaxVersionNeeded = 20;
// Two milliseconds in units of 2^-32 hour: how closely a file time that was
// set is read back.
constexpr uint64_t kTimeTolerance = 2386;
constexpr uint32_t kCrcBlock = 32768;

// Null for a number without a name here; the caller then reports the number itself.
const char* MethodName(uint16_t method)
{
    switch (method) {
    case 0: return "store";
    case 1: return "shrink";
    case 2: case 3: case 4: case 5: return "reduce";
    case 6: return "implode";
    case 7: return "tokenize";
    case 8: return "deflate";
    case 9: return "deflate64";
    case 10: return "DCL implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM/Terse";
    case 19: return "IBM LZ77";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: return nullptr;
    }
}

// Store, shrink, implode and deflate. The other methods named above are known only so that the
// refusal can name them.
bool IsExtractedMethod(uint16_t method)
{
    return method == 0 || method == 1 || method == 6 || method == 8;
}

bool IsOneOf(uint8_t value, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values)
        if (v == value)
            return true;
    return false;
}

// CRC-32 and length of the whole file. With `undoCrLf`, each CR LF pair
// counts as LF, so a text entry written with CR LF line ends compares
// equal to its archived form.
void FileCrc(uint16_t handle, bool undoCrLf, uint32_t& crc, int64_t& length)
{
    std::vector<uint8_t> block(kCrcBlock);
    // One byte more than a block, because a CR held back from the block before can come out in
    // front of 32768 other bytes.
    std::vector<uint8_t> undone(kCrcBlock + 1);
    uLong sum = crc32(0, Z_NULL, 0);
    length = 0;
    // A CR is held back until the next byte is known, even across blocks. "A\r\nB" gives A, LF, B
    // and length 3; of "\r\r\n" only the second CR is dropped.
    bool pendingCr = false;
    uint32_t done = 0;
    while (ReadFile(handle, block.data(), kCrcBlock, done) && done > 0) {
        if (!undoCrLf) {
            sum = crc32(sum, block.data(), done);
            length += done;
            continue;
        }
        uint32_t out = 0;
        for (uint32_t i = 0; i < done; ++i) {
            if (pendingCr && block[i] != '\n')
                undone[out++] = '\r';
            pendingCr = block[i] == '\r';
            if (!pendingCr)
                undone[out++] = block[i];
        }
        sum = crc32(sum, undone.data(), out);
        length += out;
    }
    // A CR at the very end of the file has no LF to pair with, so it counts as a byte.
    if (pendingCr) {
        const uint8_t cr = '\r';
        sum = crc32(sum, &cr, 1);
        ++length;
    }
    crc = static_cast<uint32_t>(sum);
}

} // namespace

TUnzipEntry::TUnzipEntry(TUnzip& reader) : m_owner(reader)
{
    // The order is fixed: the local header is found through the central one's offset and checked
    // against its method and name.
    m_valid = ReadCentralHeader() && ReadLocalHeader();
}

bool TUnzipEntry::ReadCentralHeader()
{
    // The 42 bytes after the 4-byte signature, which must have been read already. Each offset is
    // therefore 4 less than in the ZIP format's own layout.
    uint8_t h[42];
    if (m_owner.ReadBytes(h, sizeof h) != sizeof h)
        return false;
    m_hostSystem = h[1] > 30 ? 31 : h[1];
    m_versionNeeded = h[2];
    m_flags = TUnzip::ReadLe16(h + 4);
    m_encrypted = (m_flags & kZipFlagEncrypted) != 0;
    m_method = TUnzip::ReadLe16(h + 6);
    m_time = DosTimeToOsTime(TUnzip::ReadLe32(h + 8));
    m_crc = TUnzip::ReadLe32(h + 12);
    m_compressedSize = TUnzip::ReadLe32(h + 16);
    m_uncompressedSize = TUnzip::ReadLe32(h + 20);
    uint16_t nameLength = TUnzip::ReadLe16(h + 24);
    uint16_t extraLength = TUnzip::ReadLe16(h + 26);
    uint16_t commentLength = TUnzip::ReadLe16(h + 28);
    uint16_t internalAttributes = TUnzip::ReadLe16(h + 32);
    uint32_t externalAttributes = TUnzip::ReadLe32(h + 34);
    m_localHeaderOffset = TUnzip::ReadLe32(h + 38);

    if (m_flags & kZipFlagDescriptor)
        m_flagBits |= kUnzipDataDescriptor;
    if (internalAttributes & 1)
        m_flagBits |= kUnzipTextFile;
    if (IsOneOf(m_hostSystem, {0, 2, 4, 9, 10, 15, 17}))
        m_flagBits |= kUnzipDosHost;
    // Takes back the flag set just above: a volume label from host 0 ends up with
    // kUnzipVolumeLabel but without kUnzipDosHost.
    if ((externalAttributes & 0x08) && IsOneOf(m_hostSystem, {0, 5, 6, 11}))
        m_flagBits = (m_flagBits | kUnzipVolumeLabel) & ~kUnzipDosHost;
    if (externalAttributes >> 16)
        m_flagBits |= kUnzipHostAttributes;

    if (!m_owner.ReadName(m_name, nameLength, m_flags & kZipFlagUtf8)) {
        m_owner.MessageLevel(kUnzipError, "%s:  bad filename length \n", "central");
        return false;
    }
    // Done before the version and method checks, so that an entry they refuse still leaves the
    // reader behind its whole record, where the next one starts.
    m_owner.Skip(static_cast<int64_t>(extraLength) + commentLength);
    if (m_versionNeeded > kMaxVersionNeeded) {
        m_owner.MessageLevel(kUnzipError, "   skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n",
                             m_name.c_str(), "PK", m_versionNeeded / 10u, m_versionNeeded % 10u, 2u, 0u);
        return false;
    }
    if (!IsExtractedMethod(m_method)) {
        if (const char* name = MethodName(m_method))
            m_owner.MessageLevel(kUnzipError, "   skipping: %-22s  `%s' method not supported\n", m_name.c_str(),
                                 name);
        else
            m_owner.MessageLevel(kUnzipError, "   skipping: %-22s  unsupported compression method %u\n",
                                 m_name.c_str(), static_cast<unsigned>(m_method));
        return false;
    }
    return true;
}

bool TUnzipEntry::SeekLocalHeader()
{
    // The stored offset is shifted by the reader's extra bytes: offset 100 with 50 extra bytes
    // means position 150 in the file.
    int64_t position = static_cast<int64_t>(m_localHeaderOffset) + m_owner.GetExtraBytes();
    int64_t blockStart = position - position % TUnzip::kBlockSize;
    if (!m_owner.LoadBlockAt(position)) {
        // Inside the file's last block the header's bytes are missing; past
        // it the block itself cannot be read.
        bool inLastBlock = blockStart < m_owner.GetArchiveLength();
        m_owner.MessageLevel(kUnzipError, "bad zipfile offset (%s):  %lld\n", inLastBlock ? "EOF" : "lseek",
                             static_cast<long long>(inLastBlock ? position : blockStart));
        return false;
    }
    uint8_t signature[4];
    if (m_owner.ReadBytes(signature, 4) != 4) {
        m_owner.MessageLevel(kUnzipError, "bad zipfile offset (%s):  %lld\n", "EOF", static_cast<long long>(position));
        return false;
    }
    // A local header begins with "PK", 3, 4. Anything else means the offset does not lead to one.
    if (signature[0] != 'P' || signature[1] != 'K' || signature[2] != 3 || signature[3] != 4) {
        m_owner.MessageLevel(kUnzipError, "bad zipfile offset (%s):  %lld\n", "signature",
                             static_cast<long long>(position));
        return false;
    }
    return true;
}

bool TUnzipEntry::ReadLocalHeader()
{
    // The constructor runs while the central directory is being read, so the position is put back
    // on success and failure alike.
    TUnzip::TPosition saved = m_owner.SavePosition();
    bool ok = false;
    uint8_t h[26];
    if (SeekLocalHeader() && m_owner.ReadBytes(h, sizeof h) == sizeof h) {
        if (h[0] > m_versionNeeded)
            m_versionNeeded = h[0];
        uint16_t localFlags = TUnzip::ReadLe16(h + 2);
        // Replaces the time from the central header; NeedsExtract compares the file on disc with
        // this one.
        m_time = DosTimeToOsTime(TUnzip::ReadLe32(h + 6));
        // With the descriptor flag set, the CRC and sizes are stored after the data and not in
        // this header, so the central values stay.
        if (!(localFlags & kZipFlagDescriptor)) {
            m_crc = TUnzip::ReadLe32(h + 10);
            m_compressedSize = TUnzip::ReadLe32(h + 14);
            m_uncompressedSize = TUnzip::ReadLe32(h + 18);
        }
        uint16_t nameLength = TUnzip::ReadLe16(h + 22);
        uint16_t extraLength = TUnzip::ReadLe16(h + 24);
        std::string localName;
        if (TUnzip::ReadLe16(h + 4) != m_method) {
            m_owner.MessageLevel(kUnzipLocalError, "header incompability\n");
        } else if (!m_owner.ReadName(localName, nameLength, m_flags & kZipFlagUtf8) || localName != m_name) {
            m_owner.MessageLevel(kUnzipLocalError, "filenames differ between headers\n");
        } else {
            // The local extra field has a length of its own, which may differ from the central
            // one, so the start of the data is known only here.
            m_owner.Skip(extraLength);
            m_fileDataOffset = m_owner.FilePosition();
            ok = true;
        }
    }
    if (!ok)
        m_owner.MessageLevel(kUnzipLocalError, "bad local header\n");
    m_owner.RestorePosition(saved);
    return ok;
}

bool TUnzipEntry::NeedsExtract(const char* outputPath) const
{
    bool existing = false;
    return NeedsExtract(outputPath, existing);
}

namespace {

// An empty path counts as a directory too, which also keeps the index below from running in front
// of the string.
bool IsDirectoryPath(const char* path)
{
    size_t length = std::strlen(path);
    return length == 0 || path[length - 1] == '/' || path[length - 1] == '\\';
}

} // namespace

bool TUnzipEntry::NeedsExtract(const char* outputPath, bool& existing) const
{
    existing = false;
    if (IsDirectoryPath(outputPath))
        return false; // a directory entry is never written
    // One look settles a missing file, a directory of that name and, most
    // often, a file that differs; only a file whose time and size match is
    // opened and its contents compared.
    bool directory = false;
    uint32_t size = 0;
    uint64_t fileTime = 0;
    if (!GetFileStatus(outputPath, directory, size, fileTime))
        return true;
    if (directory)
        return false;
    // Set only for a plain file; a missing path and a directory leave it false.
    existing = true;
    bool text = (m_flagBits & kUnzipTextFile) != 0;
    // The smaller time is taken from the larger, as an unsigned difference would wrap. The size
    // rules out binary entries only: a text file with CR LF line ends is longer than its archived
    // form, so FileCrc has to judge it.
    if ((fileTime > m_time ? fileTime - m_time : m_time - fileTime) > kTimeTolerance ||
        (!text && size != m_uncompressedSize))
        return true;
    uint16_t file = 0;
    // A file that cannot be opened for comparison counts as different.
    if (!OpenFile(outputPath, 0, file))
        return true;
    uint32_t crc = 0;
    int64_t length = 0;
    FileCrc(file, text, crc, length);
    CloseFile(file);
    // For a text entry this is the length with each CR LF counted as one byte, so it can be held
    // against the archived size.
    return length != m_uncompressedSize || crc != m_crc;
}

bool TUnzipEntry::Extract(const char* outputPath)
{
    uint16_t attributes = 0;
    // A directory of that name does not count as an existing file.
    return Extract(outputPath, GetFileAttributes(outputPath, attributes) && !(attributes & kAttrDirectory));
}

bool TUnzipEntry::ExtractIfNeeded(const char* outputPath)
{
    // An encrypted entry is compared first, as it is never written.
    uint16_t created = 0;
    bool exists = true;
    // Creating the file is itself the test for a missing one: on success there is nothing to
    // compare, and the open handle goes straight to ExtractTo.
    if (!m_encrypted && !IsDirectoryPath(outputPath) && m_owner.CreateNewOutputFile(outputPath, created, exists))
        return ExtractTo(outputPath, false, created);
    bool existing = false;
    // Nothing to do counts as success, so a directory entry or an equal file gives true, even for
    // an encrypted entry.
    return !NeedsExtract(outputPath, existing) || Extract(outputPath, existing);
}

bool TUnzipEntry::Extract(const char* outputPath, bool existing)
{
    return ExtractTo(outputPath, existing, 0);
}

// `created` is the open handle of a file that ExtractIfNeeded has just made, or 0 when there is
// none; it is passed on to the extractor.
bool TUnzipEntry::ExtractTo(const char* outputPath, bool existing, uint16_t created)
{
    if (m_encrypted) {
        // No password can be given, so the data could only come out as garbage.
        m_owner.MessageLevel(kUnzipError, "   skipping: %-22s  encrypted\n", outputPath);
        return false;
    }
    std::unique_ptr<TUnzipExtractor> extractor = CreateUnzipExtractor(*this, outputPath, existing, created);
    if (!extractor) {
        // Without an extractor the new file is still this method's to clean up: it is closed, then
        // deleted, so that no empty file stays behind. With 0 there is no new file, and an older
        // one is left alone.
        if (created != 0) {
            CloseFile(created);
            DeleteFile(outputPath);
        }
        m_owner.MessageLevel(kUnzipError, "%s:  unknown compression method\n", outputPath);
        return false;
    }
    // The progress line goes out once its outcome is known: with its line
    // end as one message on success, before the error text otherwise.
    const char* verb = extractor->GetVerb();
    // Each failure below calls Finish(false) before it reports, so the extractor has dealt with
    // the output by the time the message appears.
    if (!extractor->Unpack()) {
        extractor->Finish(false);
        // The verb is completed by the format: "extract" gives " extracting: " and the path.
        m_owner.MessageLevel(kUnzipProgress, "%8sing: %s", verb, outputPath);
        m_owner.MessageLevel(kUnzipError, " extract failed %d\n", static_cast<int>(m_method));
        return false;
    }
    // Unpack can succeed on damaged data, so the CRC of what came out is compared before
    // Finish(true) accepts the file.
    if (extractor->GetCrc() != m_crc) {
        extractor->Finish(false);
        m_owner.MessageLevel(kUnzipProgress, "%8sing: %s", verb, outputPath);
        m_owner.MessageLevel(kUnzipError, "%-22s ", outputPath);
        m_owner.MessageLevel(kUnzipError, " bad CRC %08lx  (should be %08lx)\n",
                             static_cast<unsigned long>(extractor->GetCrc()), static_cast<unsigned long>(m_crc));
        return false;
    }
    // Finishing can fail as well, so success is reported only after it.
    if (!extractor->Finish(true)) {
        m_owner.MessageLevel(kUnzipProgress, "%8sing: %s", verb, outputPath);
        m_owner.MessageLevel(kUnzipError, " cannot write %s\n", outputPath);
        return false;
    }
    m_owner.MessageLevel(kUnzipProgress, "%8sing: %s\n", verb, outputPath);
    return true;
}
