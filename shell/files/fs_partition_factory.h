#pragma once
#include <cstdint>

#include "lib/string.h"

class TDisc;
class TIdeFsPartition;
class TIdePartition;
class TIdePartitionTable;

// One registered file-system partition type of MBR discs: its type byte and
// name. The factories form one process-wide list, each new one at its head.
class TIdeFsPartitionFactory {
public:
    TIdeFsPartitionFactory(uint8_t type, const char* name);
    virtual ~TIdeFsPartitionFactory();
    TIdeFsPartitionFactory(const TIdeFsPartitionFactory&) = delete;
    TIdeFsPartitionFactory& operator=(const TIdeFsPartitionFactory&) = delete;

    // A typed object for an entry already on the disc.
    virtual TIdeFsPartition* Attach(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start,
                                  uint32_t count) = 0;
    // A typed object whose boot sector and file system are written now;
    // null when that fails.
    virtual TIdeFsPartition* Create(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start, uint32_t count,
                                  const uint8_t* bootCode, int codeLength) = 0;

    uint8_t GetType() const { return m_type; }
    const TString& GetName() const { return m_name; }

    // The file-system type label of the partition starting at `start`: the
    // 8 bytes at offset 54 of its first sector without their trailing
    // blanks (the first byte always stays). Empty when the sector is not on
    // the disc.
    static TString ReadFsType(TDisc* disc, uint64_t start);
    // The object for an entry read from a table, typed by the first factory
    // of its type byte (for type 7 only one whose name is the label).
    static TIdePartition* CreateByType(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot,
                                       uint32_t start, uint32_t count);
    // A new partition of the type named exactly `name`; null for a name no
    // factory has.
    static TIdePartition* CreateByName(TDisc* disc, const char* name, TIdePartitionTable* parent, int slot,
                                       uint32_t start, uint32_t count, const uint8_t* bootCode, int codeLength);

    static TIdeFsPartitionFactory* First;

private:
    void Register();
    void Unregister();

    TIdeFsPartitionFactory* m_next = nullptr;
    uint8_t m_type;
    TString m_name;
};
