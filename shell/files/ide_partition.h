#pragma once
#include <cstdint>

#include "lib/string.h"
#include "shell/files/partition.h"

class TDriveInfo;
class TIdePartitionTable;

// Layout of an MBR table sector: four 16-byte entries from offset 446.
constexpr int kMbrSlots = 4;
constexpr int kMbrEntryOffset = 446;
constexpr int kMbrEntrySize = 16;
constexpr uint8_t kMbrBootFlag = 0x80;

// One slot of an MBR or nested partition table; a plain object of type 0
// stands for an empty slot.
class TIdePartition : public TPartition {
public:
    TIdePartition(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start, uint32_t count);

    const char* GetTypeName() override;
    virtual int IsTable();

    uint8_t GetType() const { return m_type; }
    int GetSlot() const { return m_slot; }
    TIdePartitionTable* GetParent() const { return m_parent; }
    // Writes this object's entry into its parent's table sector, its first
    // sector relative to `base`.
    void WriteEntry(const TPartition& base, uint8_t bootFlag);
    // Clears this object's entry in its parent's table sector.
    void ClearEntry();

protected:
    uint8_t m_type;
    int m_slot;
    TIdePartitionTable* m_parent;
};

// A used entry that holds a file system, with the label of its boot sector
// and the logical drive that maps it, if any.
class TIdeFsPartition : public TIdePartition {
public:
    TIdeFsPartition(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start, uint32_t count);
    ~TIdeFsPartition() override;

    TDriveInfo* GetDrive() override;
    double GetFreeMb() override;
    // The label when there is one, else the name of the type byte.
    const char* GetTypeName() override;
    int IsUsed() override;

    void SetLabel(const TString& label) { m_label = label; }

private:
    TString m_label;
    TDriveInfo* m_drive = nullptr;
};
