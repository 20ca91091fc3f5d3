#pragma once
#include <cstdint>
#include <string>

class TUnzip;

// Flag bits an entry derives from its headers.
constexpr int kUnzipDataDescriptor = 0x01; // sizes and CRC follow the data
constexpr int kUnzipTextFile = 0x02;       // line ends are converted on output
constexpr int kUnzipDosHost = 0x04;        // made on a DOS-like host
constexpr int kUnzipVolumeLabel = 0x08;
constexpr int kUnzipHostAttributes = 0x10; // the high external attributes are set

// General-purpose flag word bits read by the reader and the extractors.
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagLargeWindow = 0x0002; // implode: 8 KB window
constexpr uint16_t kZipFlagThreeTrees = 0x0004;  // implode: literal tree
constexpr uint16_t kZipFlagDescriptor = 0x0008;
constexpr uint16_t kZipFlagUtf8 = 0x0800;

// One central-directory entry together with its local header. Built by the
// reader while it scans the central directory, at the reader's position
// right after the entry's signature.
class TUnzipEntry {
public:
    explicit TUnzipEntry(TUnzip& reader);

    const std::string& GetName() const { return m_name; }
    bool IsValid() const { return m_valid; }

    // True when the file at the path is missing or differs from the entry;
    // false for a directory entry. `existing` tells whether a file (not a
    // folder) is at the path, so Extract need not look again.
    bool NeedsExtract(const char* outputPath, bool& existing) const;
    bool NeedsExtract(const char* outputPath) const;
    // Writes the entry to the path through the extractor of its method;
    // `existing` is what NeedsExtract found just before. Without it the
    // path is looked up here.
    bool Extract(const char* outputPath, bool existing);
    bool Extract(const char* outputPath);
    // NeedsExtract and Extract in one: a missing file is made by one
    // exclusive create, and only what is there already is looked at. True
    // when nothing had to be written.
    bool ExtractIfNeeded(const char* outputPath);

    TUnzip& GetOwner() const { return m_owner; }
    uint16_t GetMethod() const { return m_method; }
    uint16_t GetFlags() const { return m_flags; }
    int GetFlagBits() const { return m_flagBits; }
    uint32_t GetCrc() const { return m_crc; }
    uint32_t GetCompressedSize() const { return m_compressedSize; }
    uint32_t GetUncompressedSize() const { return m_uncompressedSize; }
    // File position of the first data byte.
    int64_t GetFileDataOffset() const { return m_fileDataOffset; }
    uint64_t GetTime() const { return m_time; }

private:
    // Extract into `created` (a file just made at the path), 0 for none.
    bool ExtractTo(const char* outputPath, bool existing, uint16_t created);
    bool ReadCentralHeader();
    bool ReadLocalHeader();
    bool SeekLocalHeader();

    TUnzip& m_owner;
    std::string m_name;
    bool m_valid = false;
    uint32_t m_localHeaderOffset = 0;
    uint32_t m_compressedSize = 0;
    uint32_t m_uncompressedSize = 0;
    uint32_t m_crc = 0;
    bool m_encrypted = false;
    int64_t m_fileDataOffset = 0;
    uint8_t m_hostSystem = 0;
    uint64_t m_time = 0;
    uint8_t m_versionNeeded = 0;
    uint16_t m_method = 0;
    uint16_t m_flags = 0;
    int m_flagBits = 0;
};

// A DOS date (high 16 bits) and time (low 16 bits) as the kernel's time value.
uint64_t DosTimeToOsTime(uint32_t dosTime);
