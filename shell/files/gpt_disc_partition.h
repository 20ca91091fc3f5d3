#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/files/gpt_partition_entry.h"

class TDisc;

// The GUID partition table of a disc: the primary header at sector 1 with
// its entry array, the backup header at the last sector with its copy. A
// table is read, checked and repaired in memory (one header from the
// other), may have one entry added or removed, and is written back whole;
// or a new, empty table is written. Sectors are 512 bytes throughout.
class TGptDiscPartition {
public:
    static constexpr int kMaxRecords = 128;
    // The largest entry array taken: 1024 entries of 128 bytes.
    static constexpr uint32_t kMaxEntries = 1024;

    explicit TGptDiscPartition(TDisc* disc);

    TDisc* GetDisc() const { return m_disc; }
    uint64_t GetFirstUsableLba() const;
    uint64_t GetLastUsableLba() const;
    // True when a good header was read (or a new table made).
    bool HasTable() const { return m_header != nullptr; }
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    const TGptPartitionEntry& GetRecord(int index) const { return *m_records[static_cast<size_t>(index)]; }

    // Reads the primary header, else the backup; repairs the other from it.
    void Read();
    // Writes both headers and arrays; a new, empty table with its first
    // usable sector after `loaderSectors` sectors of boot loader when
    // nothing was read. 0 (nothing written) when the disc is too small.
    int Write(uint32_t loaderSectors);
    int WriteDefault() { return Write(0); }
    // Adds a partition of `sectors` sectors in the first gap that holds it
    // and formats it unless it is "EXT4"; 1 on success. The table is
    // written by the caller.
    int AddPartition(const char* fileSystem, uint64_t sectors, const uint8_t* bootCode, int codeLength);
    // Removes the used entry that starts at `firstLba`; 1 when there was one.
    int RemovePartition(uint64_t firstLba);

    // The disc holds a GPT with this many loader sectors before its first
    // usable sector.
    static bool FitsOnDisc(const TDisc& disc, uint32_t loaderSectors);

private:
    using Sector = std::array<uint8_t, 512>;

    bool ReadHeader(Sector& header, uint64_t lba, std::vector<uint8_t>& array);
    void RepairBackup();
    void RepairPrimary();
    void RebuildHeader(Sector& header, const Sector& from, uint64_t lba, uint64_t otherLba, uint64_t arrayLba);
    void SortEntries();
    void InitHeader(Sector& header, uint64_t lba, uint32_t loaderSectors, const TGuid& discGuid);
    void WriteHeader(Sector& header);
    void WriteFatBootSector(uint64_t sectors, uint64_t firstLba, const uint8_t* bootCode, int codeLength);
    uint64_t FindFreeSpace(uint64_t sectors) const;
    uint8_t* InsertEntry(uint64_t firstLba);
    uint32_t EntryCount() const;
    uint8_t* Entry(uint32_t index) { return m_array.data() + index * 128; }
    const uint8_t* Entry(uint32_t index) const { return m_array.data() + index * 128; }

    std::vector<std::unique_ptr<TGptPartitionEntry>> m_records;
    TDisc* m_disc;
    Sector m_primary{};
    Sector m_backup{};
    Sector* m_header = nullptr;
    std::vector<uint8_t> m_array;
};
