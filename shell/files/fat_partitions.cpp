/*
 * Creates and formats FAT partitions, with one factory object for each FAT type. Attach only wraps
 * a partition that already exists, while Create also runs Format, which writes to the disc. Both
 * pass the factory's type and name to the partition, and Format later hands that name to the
 * kernel as the file system to lay out.
 */
#include "shell/files/fat_partitions.h"

#include "kernel/fat_format.h"
#include "shell/files/boot_block.h"
#include "shell/files/disc.h"

TIdeFatPartition::TIdeFatPartition(TDisc* disc, uint8_t type, const char* fileSystem, TIdePartitionTable* parent,
                                   int slot, uint32_t start, uint32_t count)
    : TIdeFsPartition(disc, type, parent, slot, start, count), m_fileSystem(fileSystem)
{
}

const char* TIdeFatPartition::GetTypeName()
{
    return m_fileSystem.GetData();
}

int TIdeFatPartition::Format(const uint8_t* bootCode, int codeLength)
{
    uint8_t sector[512];
    // The parameter block is made for this partition's sector count, so the boot code cannot
    // simply be copied as it is.
    BuildBootSector(sector, bootCode, codeLength, TBootBlock::ForPartition(*m_disc, m_count));
    // If the boot sector cannot be written, the kernel is not asked to format.
    if (!WriteSector(0, sector, sizeof sector))
        return 0;
    return FormatFileSystem(static_cast<uint32_t>(m_disc->GetDiscNumber()), m_start, m_count, m_fileSystem.GetData()) ? 1 : 0;
}

TIdeFatPartitionFactory::TIdeFatPartitionFactory(uint8_t type, const char* fileSystem)
    : TIdeFsPartitionFactory(type, fileSystem)
{
}

TIdeFsPartition* TIdeFatPartitionFactory::Attach(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start,
                                                 uint32_t count)
{
    return new TIdeFatPartition(disc, GetType(), GetName().GetData(), parent, slot, start, count);
}

TIdeFsPartition* TIdeFatPartitionFactory::Create(TDisc* disc, TIdePartitionTable* parent, int slot, uint32_t start,
                                                 uint32_t count, const uint8_t* bootCode, int codeLength)
{
    auto* partition = new TIdeFatPartition(disc, GetType(), GetName().GetData(), parent, slot, start, count);
    // A partition that could not be formatted is deleted here, so the caller gets either a
    // formatted one or null.
    if (!partition->Format(bootCode, codeLength)) {
        delete partition;
        return nullptr;
    }
    return partition;
}
