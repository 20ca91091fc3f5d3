#pragma once
#include <cstdint>
#include <set>

#include "shell/files/ide_partition.h"

// A table sector: the MBR (type 0 at sector 0, no parent) or a nested table
// of an extended partition (type 0x05 or 0x0F; count = the extended
// partition's size). It owns its four children; a child is null when its
// entry cannot be followed (a start or count of 2^31 or more, a link back to
// a table already read, or nesting too deep).
//
// An entry's first sector is relative to the table that holds it, except
// that in a nested table a link to a further table is relative to the
// outermost extended partition, as every MBR reader takes it.
class TIdePartitionTable : public TIdePartition {
public:
    static constexpr uint8_t kExtendedType = 0x0F;
    // Nested tables beyond this depth are not followed.
    static constexpr int kMaxDepth = 100;

    TIdePartitionTable(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start,
                       uint32_t count);
    ~TIdePartitionTable() override;

    const char* GetTypeName() override;
    int IsTable() override;

    void SetGeometry(uint32_t sectorsPerTrack, uint32_t heads, uint32_t totalSectors);
    TIdePartition* GetChild(int slot) const { return m_children[slot]; }

    // Reads the table's sector (when it lies on the disc) and its entries;
    // `visited` holds the sectors of the tables read so far.
    void Read(std::set<uint32_t>& visited);
    // Parses entry `slot` of the table sector into child `slot`.
    void ParseEntry(int slot, const uint8_t* entry, std::set<uint32_t>& visited);
    // Places a new partition of `size` sectors at the start of the free
    // area, inside this table or a nested one, making a nested table when
    // this one has no more than two empty slots; the area shrinks by what
    // a new table takes. The new partition, or null.
    TIdePartition* PlacePartition(const char* fileSystem, TPartition& area, uint32_t size, uint8_t bootFlag,
                                  const uint8_t* bootCode, int codeLength);
    // Removes the partition or table in the slot from the disc and destroys
    // it; a nested table left without entries is removed from its parent in
    // turn, so `this` may be gone when it returns.
    void RemoveEntry(int slot);

    uint32_t ChsToLba(const uint8_t* chs) const;

private:
    // The table that entries of `child`'s kind are relative to.
    const TPartition& EntryBase(bool link) const;
    void WriteChildEntry(TIdePartition* child, uint8_t bootFlag);
    TIdePartitionTable* CreateExtended(int slot, TPartition& area);
    int Depth() const;

    TIdePartition* m_children[kMbrSlots] = {};
    uint32_t m_sectorsPerTrack = 0;
    uint32_t m_heads = 0;
    uint32_t m_totalSectors = 0;
};
