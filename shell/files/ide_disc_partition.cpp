/*
 * Keeps the partition list of an MBR disc in step with its tree of tables. Read parses the MBR
 * into the tree, lists the partitions found there and adds the free areas between them.
 * AddPartition takes space from a listed free area and RemovePartition clears an entry through its
 * parent table, so both depend on a list that Read has built.
 */
#include "shell/files/ide_disc_partition.h"

#include "shell/files/boot_block.h"
#include "shell/files/disc.h"
#include "shell/files/ide_partition_table.h"

#include <algorithm>
#include <set>

namespace {

// The first track holds the MBR sector; when the disc gives no geometry,
// 16 sectors are taken for it.
constexpr uint32_t kUnknownTrack = 16;

} // namespace

TIdeDiscPartition::TIdeDiscPartition(TDisc* disc) : TDiscPartition(disc)
{
    Read();
}

// The list points to partitions that hang in the tree, so it is cleared before the root goes.
TIdeDiscPartition::~TIdeDiscPartition()
{
    Clear();
    delete m_root;
}

void TIdeDiscPartition::Read()
{
    TDisc* disc = GetDisc();
    if (!disc || !disc->IsValid())
        return;
    uint32_t total = ClampTo32(disc->GetSectorCount());
    m_root = new TIdePartitionTable(disc, 0, nullptr, 0, 0, total);
    m_root->SetGeometry(disc->GetSectorsPerTrack(), disc->GetHeads(), total);
    uint8_t sector[512];
    disc->Read(sector, 0, sizeof sector);
    // One set serves the whole parse and starts with sector 0, the MBR's own place.
    std::set<uint32_t> visited = {0};
    for (int slot = 0; slot < kMbrSlots; ++slot)
        m_root->ParseEntry(slot, sector + kMbrEntryOffset + kMbrEntrySize * slot, visited);
    std::vector<uint32_t> tableSectors;
    CollectPartitions(m_root, tableSectors);
    SortByStart();
    // Partitions and table sectors are both in disc order before the free areas are worked out.
    std::sort(tableSectors.begin(), tableSectors.end());
    AddFreeAreas(tableSectors);
}

// Goes down the tree depth first. Nested tables are not listed as partitions, but their sectors
// are collected for AddFreeAreas.
void TIdeDiscPartition::CollectPartitions(TIdePartitionTable* table, std::vector<uint32_t>& tableSectors)
{
    for (int slot = 0; slot < kMbrSlots; ++slot) {
        TIdePartition* child = table->GetChild(slot);
        if (!child)
            continue;
        if (child->IsTable()) {
            tableSectors.push_back(child->GetStart());
            CollectPartitions(static_cast<TIdePartitionTable*>(child), tableSectors);
        } else {
            Add(child);
        }
    }
}

int TIdeDiscPartition::AddPartition(const char* fileSystem, uint64_t sectors, const uint8_t* bootCode, int codeLength)
{
    if (!m_root || sectors == 0 || sectors > 0xFFFFFFFF)
        return 0;
    uint32_t size = static_cast<uint32_t>(sectors);
    uint32_t track = GetDisc()->GetSectorsPerTrack();
    for (int i = 0; i < GetCount(); ++i) {
        TPartition* area = GetEntry(i);
        if (!area->IsFree())
            continue;
        uint64_t start = area->GetStart();
        uint64_t count = area->GetCount();
        // Keeps new partitions off the first track. With 63 sectors per track, a free area of 1000
        // sectors at 0 becomes 937 at 63.
        if (start < track) {
            uint32_t skip = track == kUnknownGeometry ? kUnknownTrack : track;
            if (count < skip)
                continue;
            start += skip;
            count -= skip;
        }
        if (count < size)
            continue;
        area->SetStart(static_cast<uint32_t>(start));
        area->SetCount(static_cast<uint32_t>(count));
        // The boot flag is passed when the free area is the first entry in the list, so no
        // partition lies before it.
        TIdePartition* placed = m_root->PlacePartition(fileSystem, *area, size, i == 0 ? kMbrBootFlag : 0, bootCode,
                                                      codeLength);
        if (!placed)
            continue;
        // The new partition takes the front of the area: 100 sectors out of 937 at 63 leave 837 at
        // 163.
        area->SetCount(area->GetCount() - size);
        area->SetStart(area->GetStart() + size);
        Add(placed);
        SortByStart();
        return 1;
    }
    return 0;
}

void TIdeDiscPartition::RemovePartition(int index)
{
    TPartition* entry = GetEntry(index);
    if (!entry || !entry->IsUsed())
        return;
    auto* partition = static_cast<TIdePartition*>(entry);
    TIdePartitionTable* parent = partition->GetParent();
    if (!parent)
        return;
    // The partition is still asked for its slot after Drop, so Drop must leave the object alive.
    Drop(index);
    parent->RemoveEntry(partition->GetSlot());
}
