#pragma once
#include <cstdint>

class TDisc;

// A GUID in its 16 stored bytes.
struct TGuid {
    uint8_t bytes[16];
};

// The usual text form of a GUID: 36 upper-case characters, the first three
// fields read little-endian as stored, the last two byte by byte.
void FormatGuid(const TGuid& guid, char* text);

// What PART and RMPART show of one GPT entry: its sectors, its type (a known
// type's name or the GUID text) and its name (the file-system label of FAT
// partitions, "UNKNOWN" for other types).
class TGptPartitionEntry {
public:
    TGptPartitionEntry(TDisc* disc, const TGuid& type, uint64_t firstLba, uint64_t lastLba, const uint16_t* name);

    int IsValid() const { return m_valid; }
    uint64_t GetFirstLba() const { return m_firstLba; }
    uint64_t GetSectorCount() const { return m_sectorCount; }
    // The last sector, as the entry gives it.
    uint64_t GetLastLba() const { return m_lastLba; }
    const char* GetTypeText() const { return m_typeText; }
    const char* GetNameText() const { return m_nameText; }
    // In MB of 512-byte sectors.
    double GetSizeMb() const;

private:
    void ReadLabel();

    int m_valid = 0;
    uint64_t m_firstLba = 0;
    uint64_t m_lastLba = 0;
    uint64_t m_sectorCount = 0;
    TDisc* m_disc = nullptr;
    char m_typeText[40] = {};
    char m_nameText[40] = {};
};
