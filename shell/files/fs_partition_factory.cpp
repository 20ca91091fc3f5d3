/*
 * Finds the right factory for a partition, by its type byte when a table is read or by file system
 * name when a partition is made. Factories link themselves into one static list when constructed
 * and leave it when destroyed, so a factory can be found only while it exists. The list does not
 * own them.
 */
#include "shell/files/fs_partition_factory.h"

#include "shell/files/disc.h"
#include "shell/files/ide_partition.h"

#include <cstring>

namespace {

constexpr size_t kLabelOffset = 54;
constexpr int kLabelLength = 8;
constexpr uint8_t kCustomType = 7;

} // namespace

// Initialized before any constructor of a static object runs, so factories may be static objects
// in other source files.
TIdeFsPartitionFactory* TIdeFsPartitionFactory::First = nullptr;

TIdeFsPartitionFactory::TIdeFsPartitionFactory(uint8_t type, const char* name) : m_type(type), m_name(name)
{
    Register();
}

TIdeFsPartitionFactory::~TIdeFsPartitionFactory()
{
    Unregister();
}

void TIdeFsPartitionFactory::Register()
{
    // New factories go to the front, so among equal types or names the one registered last is
    // found first.
    m_next = First;
    First = this;
}

void TIdeFsPartitionFactory::Unregister()
{
    // Walks the links rather than the nodes, so the head needs no case of its own.
    for (TIdeFsPartitionFactory** link = &First; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            return;
        }
    }
}

TString TIdeFsPartitionFactory::ReadFsType(TDisc* disc, uint64_t start)
{
    uint8_t sector[512];
    // A start beyond the disc is caught before the read, so it does not become the disc's kept
    // failure.
    if (!disc || !disc->IsValid() || start >= disc->GetSectorCount() || !disc->Read(sector, start, sizeof sector))
        return TString();
    char label[kLabelLength + 1] = {};
    std::memcpy(label, sector + kLabelOffset, kLabelLength);
    // Cuts the padding, so "FAT16   " becomes "FAT16". The first character is kept even when it is
    // a blank.
    for (int i = kLabelLength - 1; i > 0 && label[i] == ' '; --i)
        label[i] = 0;
    return TString(label);
}

TIdePartition* TIdeFsPartitionFactory::CreateByType(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot,
                                                    uint32_t start, uint32_t count)
{
    TString label = ReadFsType(disc, start);
    TIdeFsPartition* partition = nullptr;
    for (TIdeFsPartitionFactory* factory = First; factory && !partition; factory = factory->m_next) {
        // For type 7 the label must also equal the factory's name; for other types the type byte
        // decides alone.
        if (factory->m_type == type && (type != kCustomType || std::strcmp(factory->m_name.GetData(), label.GetData()) == 0))
            partition = factory->Attach(disc, parent, slot, start, count);
    }
    // With no match the partition still gets a plain object, so the result is not null.
    if (!partition)
        partition = new TIdeFsPartition(disc, type, parent, slot, start, count);
    partition->SetLabel(label);
    return partition;
}

TIdePartition* TIdeFsPartitionFactory::CreateByName(TDisc* disc, const char* name, TIdePartitionTable* parent,
                                                    int slot, uint32_t start, uint32_t count, const uint8_t* bootCode,
                                                    int codeLength)
{
    // Null can mean an unknown name or a Create that failed; after a failed Create no further
    // factory is tried.
    for (TIdeFsPartitionFactory* factory = First; factory; factory = factory->m_next)
        if (std::strcmp(factory->m_name.GetData(), name) == 0)
            return factory->Create(disc, parent, slot, start, count, bootCode, codeLength);
    return nullptr;
}
