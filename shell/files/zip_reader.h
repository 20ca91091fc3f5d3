#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TUnzip;
class TUnzipEntry;

// Receives every diagnostic of a reader with its level.
using TUnzipLevelCallback = void (*)(TUnzip& reader, int level, const char* text);

// Message levels: progress, errors and skipped entries, local-header errors.
constexpr int kUnzipProgress = 0;
constexpr int kUnzipError = 0x401;
constexpr int kUnzipLocalError = 0x421;

// Reads a zip archive: finds the end record from the end of the file, then
// reads every central-directory entry with its local header. Works on a
// kernel file handle through an 8 KB block buffer, which keeps the block read
// before it too: the central directory and the local header it points to are
// read once each, and so are the data of small entries that share a block.
// Offsets are 64-bit and every offset, size and count the archive states is
// checked before use.
class TUnzip {
public:
    static constexpr int64_t kBlockSize = 8192;

    TUnzip();
    explicit TUnzip(const char* path);
    ~TUnzip();
    TUnzip(const TUnzip&) = delete;
    TUnzip& operator=(const TUnzip&) = delete;

    // Opens and scans the archive; false when it cannot be read as one.
    bool Open(const char* path);
    void Close();

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    TUnzipEntry* GetEntry(int index) const;

    void SetLevelCallback(TUnzipLevelCallback callback, void* userData);
    void* GetUserData() const { return m_userData; }
    // Formats the text (printf rules) and hands it to the level callback.
    void MessageLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Reads from the current position; the number of bytes delivered.
    int64_t ReadBytes(void* buffer, int64_t count);
    // Moves to an offset the archive states (the extra bytes are added).
    bool Seek(int64_t offset);
    bool Skip(int64_t count) { return Seek(Tell() + count); }
    // The position as an offset the archive states.
    int64_t Tell() const { return m_blockOffset + m_cursor - m_extraBytes; }

    int64_t GetArchiveLength() const { return m_archiveLength; }
    int64_t GetExtraBytes() const { return m_extraBytes; }
    // Real file position of the next unread byte.
    int64_t FilePosition() const { return m_blockOffset + m_cursor; }

    // The folder that extraction last found or made, so that the files of
    // one folder ask for it once.
    std::string& KnownFolder() { return m_knownFolder; }

    // CreateNewFile of `path` through a kept handle on its folder, so that
    // the files of one folder do not look the folder up one by one.
    bool CreateNewOutputFile(const char* path, uint16_t& handle, bool& exists);

    // Buffers the extractor of the entry being extracted works in. Entries
    // are extracted one at a time, so each buffer is made once, on first use.
    struct TWorkBuffers {
        std::unique_ptr<uint8_t[]> window; // the decoders' sliding window
        std::unique_ptr<uint8_t[]> input;  // compressed bytes of the entry
        std::unique_ptr<uint8_t[]> text;   // output with converted line ends
    };
    TWorkBuffers& GetWorkBuffers() { return m_workBuffers; }

    // Reads an entry name of `length` bytes, cut to 512 with a warning;
    // converted from code page 850 unless `utf8`, then lower-cased.
    bool ReadName(std::string& name, uint32_t length, bool utf8);

    // Saves and restores the block buffer state around a look elsewhere.
    struct TPosition {
        int64_t blockOffset;
        int64_t cursor;
        int64_t filled;
    };
    TPosition SavePosition() const { return {m_blockOffset, m_cursor, m_filled}; }
    void RestorePosition(const TPosition& position);
    // Positions on the block holding the real file offset; false when none.
    bool LoadBlockAt(int64_t filePosition);

    static uint16_t ReadLe16(const uint8_t* data) { return static_cast<uint16_t>(data[0] | data[1] << 8); }
    static uint32_t ReadLe32(const uint8_t* data)
    {
        return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
               static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    }

private:
    bool ScanArchive(const char* path);
    bool FindEndOfCentralDirectory(const char* path);
    bool SearchEndRecord(int64_t searchLength, int64_t& recordOffset);
    void PrintComment(uint32_t length);
    bool ReadSignature(uint8_t second, uint8_t third);
    bool FillBlock();

    TUnzipLevelCallback m_levelCallback = nullptr;
    void* m_userData = nullptr;
    std::vector<std::unique_ptr<TUnzipEntry>> m_entries;
    uint16_t m_handle = 0;
    std::vector<uint8_t> m_buffer;
    int64_t m_cursor = 0;      // next unread byte of the block buffer
    int64_t m_filled = 0;      // bytes held in the block buffer
    int64_t m_blockOffset = 0; // file position of the buffer's first byte
    std::vector<uint8_t> m_spare; // the block held before the current one
    int64_t m_spareFilled = 0;
    int64_t m_spareOffset = 0;
    int64_t m_extraBytes = 0;  // real end-record position minus the stated one
    int64_t m_archiveLength = 0;
    int64_t m_endRecordOffset = 0;
    uint32_t m_centralSize = 0;
    uint32_t m_centralOffset = 0;
    uint16_t m_thisDisk = 0;
    uint16_t m_commentLength = 0;
    std::string m_knownFolder;
    std::string m_outputFolder;      // the folder m_outputFolderHandle holds
    uint16_t m_outputFolderHandle = 0; // 0 when it could not be opened
    TWorkBuffers m_workBuffers;
};
