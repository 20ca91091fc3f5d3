#pragma once
#include <cstdint>

#include "lib/string.h"
#include "shell/files/fs_partition_factory.h"
#include "shell/files/ide_partition.h"

// A FAT partition of an MBR disc. Its type name is that of its file system,
// whatever the label says.
class TIdeFatPartition : public TIdeFsPartition {
public:
    TIdeFatPartition(TDisc* disc, uint8_t type, const char* fileSystem, TIdePartitionTable* parent, int slot,
                     uint32_t start, uint32_t count);

    const char* GetTypeName() override;
    // Writes the boot sector (the boot code with the partition's parameter
    // block) and has the kernel lay out the file system; 1 on success.
    int Format(const uint8_t* bootCode, int codeLength);

private:
    TString m_fileSystem;
};

// The factory of one FAT type: Attach types an entry read from a table,
// Create formats a new partition.
class TIdeFatPartitionFactory : public TIdeFsPartitionFactory {
public:
    TIdeFatPartitionFactory(uint8_t type, const char* fileSystem);

    TIdeFsPartition* Attach(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start,
                            uint32_t count) override;
    TIdeFsPartition* Create(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start, uint32_t count,
                            const uint8_t* bootCode, int codeLength) override;
};

class TIdeFat12PartitionFactory : public TIdeFatPartitionFactory {
public:
    TIdeFat12PartitionFactory() : TIdeFatPartitionFactory(1, "FAT12") {}
};

class TIdeFat16PartitionFactory : public TIdeFatPartitionFactory {
public:
    TIdeFat16PartitionFactory() : TIdeFatPartitionFactory(6, "FAT16") {}
};

class TIdeFat32PartitionFactory : public TIdeFatPartitionFactory {
public:
    TIdeFat32PartitionFactory() : TIdeFatPartitionFactory(11, "FAT32") {}
};
