#pragma once
#include <cstdint>

#include "shell/files/partition.h"

class TIdePartitionTable;

// The partition list of an MBR disc: the tree of the MBR and its nested
// tables, read when the object is made, with the used partitions and the
// free areas listed. Changes are written to the disc at once.
class TIdeDiscPartition : public TDiscPartition {
public:
    explicit TIdeDiscPartition(TDisc* disc);
    ~TIdeDiscPartition() override;

    void RemovePartition(int index) override;
    int AddPartition(const char* fileSystem, uint64_t sectors, const uint8_t* bootCode, int codeLength) override;

    // The MBR; null for an invalid disc.
    TIdePartitionTable* GetRoot() const { return m_root; }

private:
    void Read();
    void CollectPartitions(TIdePartitionTable* table, std::vector<uint32_t>& tableSectors);

    TIdePartitionTable* m_root = nullptr;
};
