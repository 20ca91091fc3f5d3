#pragma once
#include <cstdint>
#include <vector>

class TDisc;
class TDriveInfo;

// A run of sectors of a disc: a partition, a partition table or a free area.
// Start and count are absolute sectors of the disc.
class TPartition {
public:
    TPartition(TDisc* disc, uint32_t start, uint32_t count);
    virtual ~TPartition();
    TPartition(const TPartition&) = delete;
    TPartition& operator=(const TPartition&) = delete;

    // The logical drive that maps the partition; null for none.
    virtual TDriveInfo* GetDrive();
    virtual double GetFreeMb();
    virtual const char* GetTypeName() = 0;
    // 1 only for a free area.
    virtual int IsFree();
    // 1 only for an entry that holds a partition.
    virtual int IsUsed();

    TDisc* GetDisc() const { return m_disc; }
    uint32_t GetStart() const { return m_start; }
    uint32_t GetCount() const { return m_count; }
    // One past the last sector, in 64 bits.
    uint64_t GetEnd() const { return static_cast<uint64_t>(m_start) + m_count; }
    void SetStart(uint32_t start) { m_start = start; }
    void SetCount(uint32_t count) { m_count = count; }
    int GetBytesPerSector() const;
    double GetSizeMb() const;
    // Sectors relative to the partition's start; 0 outside it.
    int ReadSector(uint32_t sector, void* buffer, uint32_t bytes);
    int WriteSector(uint32_t sector, const void* buffer, uint32_t bytes);

protected:
    TDisc* m_disc;
    uint32_t m_start;
    uint32_t m_count;
};

// Disc space that no partition uses.
class TFreePartition : public TPartition {
public:
    explicit TFreePartition(TDisc* disc);
    const char* GetTypeName() override;
    int IsFree() override;
};

// The partitions of one disc with the free areas between them, in ascending
// order of start sector; a partition's number is its place in the list. The
// list holds at most kMaxEntries; the used partitions belong to the table
// tree of the derived class, the free areas to the list.
class TDiscPartition {
public:
    static constexpr int kMaxEntries = 100;
    // A gap of this many sectors or fewer is never listed as free.
    static constexpr uint32_t kMinFreeGap = 1024;

    explicit TDiscPartition(TDisc* disc);
    virtual ~TDiscPartition();
    TDiscPartition(const TDiscPartition&) = delete;
    TDiscPartition& operator=(const TDiscPartition&) = delete;

    // Removes entry `index`, on the disc and from the list.
    virtual void RemovePartition(int index) = 0;
    // Places a partition of `sectors` sectors with that file system; 1 when it was made.
    virtual int AddPartition(const char* fileSystem, uint64_t sectors, const uint8_t* bootCode, int codeLength) = 0;

    TDisc* GetDisc() const { return m_disc; }
    int GetCount() const { return m_count; }
    TPartition* GetEntry(int index) const { return index >= 0 && index < m_count ? m_entries[index] : nullptr; }
    // True when the disc holds more entries than the list takes.
    bool HasOverflowed() const { return m_overflowed; }

protected:
    // Lists the partition when it is used.
    void Add(TPartition* partition);
    void SortByStart();
    // Inserts the free areas between the sorted partitions and after the
    // last. `tableSectors` (sorted) are the sectors of nested partition
    // tables: they bound free areas as partitions do, so that nothing is
    // ever placed over a table.
    void AddFreeAreas(const std::vector<uint32_t>& tableSectors);
    // Empties the list, destroying its free areas; a derived class calls it
    // before it destroys the partitions the list points to.
    void Clear();
    // Takes entry `index` out of the list (a free area is destroyed).
    void Drop(int index);

private:
    bool Insert(int index, TPartition* partition);
    // A free area of `count` sectors at `start` in front of entry `index`.
    void InsertFree(int& index, uint64_t start, uint64_t count);

    int m_count = 0;
    TPartition* m_entries[kMaxEntries] = {};
    TDisc* m_disc;
    bool m_overflowed = false;
};
