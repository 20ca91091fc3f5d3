/*
 * Models single slots of a partition table and edits their 16-byte entries on the disc. WriteEntry
 * and ClearEntry work alike: they read the parent table's whole sector, change the bytes of slot
 * m_slot, set the signature and write the sector back, so the other entries survive. The
 * file-system variant looks up the logical drive for its start sector once, at construction, and
 * takes its free space from there.
 */
#include "shell/files/ide_partition.h"

#include "shell/files/boot_block.h"
#include "shell/files/disc.h"
#include "kernel/little_endian.h"
#include "shell/files/drive_info.h"
#include "shell/files/ide_partition_table.h"

#include <cstring>

TIdePartition::TIdePartition(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start,
                             uint32_t count)
    : TPartition(disc, start, count), m_type(type), m_slot(slot), m_parent(parent)
{
}

const char* TIdePartition::GetTypeName()
{
    return "Free    ";
}

int TIdePartition::IsTable()
{
    return 0;
}

void TIdePartition::WriteEntry(const TPartition& base, uint8_t bootFlag)
{
    // The table gives an empty slot's object a null parent, so such an object leaves the disc
    // alone.
    if (!m_parent)
        return;
    uint8_t sector[512];
    if (!m_disc->Read(sector, m_parent->GetStart(), sizeof sector))
        return; // writing back what was not read would lose the other entries
    uint8_t* entry = sector + kMbrEntryOffset + kMbrEntrySize * m_slot;
    entry[0] = bootFlag;
    m_disc->LbaToChs(m_start, entry + 1);
    entry[4] = m_type;
    // GetEnd() is the first sector past the partition, while the entry holds the last one inside
    // it.
    m_disc->LbaToChs(GetEnd() - 1, entry + 5);
    // With a base at 1000 and a start at 1001 the field gets 1; ParseEntry adds the same base
    // back.
    WriteLe32(entry + 8, m_start - base.GetStart());
    WriteLe32(entry + 12, m_count);
    PutSignature(sector);
    m_disc->Write(sector, m_parent->GetStart(), sizeof sector);
}

void TIdePartition::ClearEntry()
{
    if (!m_parent)
        return;
    uint8_t sector[512];
    if (!m_disc->Read(sector, m_parent->GetStart(), sizeof sector))
        return;
    std::memset(sector + kMbrEntryOffset + kMbrEntrySize * m_slot, 0, kMbrEntrySize);
    PutSignature(sector);
    m_disc->Write(sector, m_parent->GetStart(), sizeof sector);
}

TIdeFsPartition::TIdeFsPartition(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start,
                                 uint32_t count)
    : TIdePartition(disc, type, parent, slot, start, count)
{
    // FindDrive gives 0 when no logical drive maps this start; m_drive then stays null and
    // GetFreeMb reports 0.
    int drive = disc->FindDrive(start);
    if (drive)
        m_drive = new TDriveInfo(drive);
}

TIdeFsPartition::~TIdeFsPartition()
{
    delete m_drive;
}

TDriveInfo* TIdeFsPartition::GetDrive()
{
    return m_drive;
}

double TIdeFsPartition::GetFreeMb()
{
    return m_drive ? static_cast<double>(m_drive->GetFreeSectors()) * 512 / (1024.0 * 1024.0) : 0.0;
}

const char* TIdeFsPartition::GetTypeName()
{
    if (m_label.GetLength() > 0)
        return m_label.GetData();
    switch (m_type) {
    case 1:
        return "FAT12";
    case 4:
    case 6:
        return "FAT16";
    case 7:
        return "Custom";
    case 11:
    case 12:
        return "FAT32";
    case 0x81:
        return "Linux";
    case 0x82:
        return "Swap";
    case 0x83:
        return "EXT2FS";
    default:
        return "???";
    }
}

int TIdeFsPartition::IsUsed()
{
    return 1;
}
