/*
 * Keeps a tree of partition tables in step with their sectors on the disc. SetGeometry has to come
 * before Read, which parses four entries and descends into the extended ones, sharing one set of
 * visited sectors. PlacePartition walks down to the table around a free area, adds an entry there,
 * if need be in a new nested table, and widens the enclosing tables; RemoveEntry undoes this and
 * may destroy the table it was called on. Changed entries go to the disc at once, not in a final
 * save.
 */
#include "shell/files/ide_partition_table.h"

#include "shell/files/boot_block.h"
#include "shell/files/disc.h"
#include "kernel/little_endian.h"
#include "shell/files/fs_partition_factory.h"

#include <cstring>

namespace {

constexpr int64_t kMaxSigned32 = 0x7FFFFFFF;

bool IsExtended(uint8_t type)
{
    return type == 0x05 || type == TIdePartitionTable::kExtendedType;
}

// A null child is not taken, but it does not count as empty either: it may stand for an entry that
// could not be followed, so PlacePartition leaves its slot alone.
bool IsTaken(TIdePartition* child)
{
    return child && (child->IsUsed() || child->IsTable());
}

} // namespace

TIdePartitionTable::TIdePartitionTable(TDisc* disc, uint8_t type, TIdePartitionTable* parent, int slot, uint32_t start,
                                       uint32_t count)
    : TIdePartition(disc, type, parent, slot, start, count)
{
}

TIdePartitionTable::~TIdePartitionTable()
{
    for (TIdePartition* child : m_children)
        delete child;
}

const char* TIdePartitionTable::GetTypeName()
{
    return "Table";
}

int TIdePartitionTable::IsTable()
{
    return 1;
}

void TIdePartitionTable::SetGeometry(uint32_t sectorsPerTrack, uint32_t heads, uint32_t totalSectors)
{
    m_sectorsPerTrack = sectorsPerTrack;
    m_heads = heads;
    m_totalSectors = totalSectors;
}

uint32_t TIdePartitionTable::ChsToLba(const uint8_t* chs) const
{
    return ::ChsToLba(chs, m_sectorsPerTrack, m_heads);
}

int TIdePartitionTable::Depth() const
{
    int depth = 0;
    for (const TIdePartitionTable* table = m_parent; table; table = table->m_parent)
        ++depth;
    return depth;
}

// The loop stops at the table whose parent is the MBR. With that one at 1000, a link of 7000 in a
// nested table at 5000 leads to 8000, while a plain entry of 1 there means 5001. Reading and
// writing both take their base from here and must keep doing so.
const TPartition& TIdePartitionTable::EntryBase(bool link) const
{
    if (!link || !m_parent)
        return *this;
    const TIdePartitionTable* outermost = this;
    while (outermost->m_parent->m_parent)
        outermost = outermost->m_parent;
    return *outermost;
}

void TIdePartitionTable::WriteChildEntry(TIdePartition* child, uint8_t bootFlag)
{
    child->WriteEntry(EntryBase(child->IsTable()), bootFlag);
}

void TIdePartitionTable::Read(std::set<uint32_t>& visited)
{
    if (m_start >= m_totalSectors)
        return;
    uint8_t sector[512];
    m_disc->Read(sector, m_start, sizeof sector);
    for (int slot = 0; slot < kMbrSlots; ++slot)
        ParseEntry(slot, sector + kMbrEntryOffset + kMbrEntrySize * slot, visited);
}

void TIdePartitionTable::ParseEntry(int slot, const uint8_t* entry, std::set<uint32_t>& visited)
{
    uint8_t type = entry[4];
    int64_t start = ChsToLba(entry + 1);
    int64_t count = ReadLe32(entry + 12);
    if (start != 0) {
        // A usable CHS wins over the sector fields.
        int64_t end = ChsToLba(entry + 5);
        // Both ends are inclusive: 63 to 16064 gives 16002 sectors. An end of 0 leaves the count
        // field in force.
        if (end != 0)
            count = end - start + 1;
    } else {
        start = static_cast<int64_t>(EntryBase(IsExtended(type)).GetStart()) + ReadLe32(entry + 8);
    }
    delete m_children[slot];
    m_children[slot] = nullptr;
    // In 64 bits an end well before the start shows as a negative count, and base plus offset
    // cannot wrap.
    if (start < 0 || start > kMaxSigned32 || count < 0 || count > kMaxSigned32)
        return;
    uint32_t first = static_cast<uint32_t>(start);
    uint32_t size = static_cast<uint32_t>(count);
    if (IsExtended(type)) {
        // A link back to a table already read, or one nested too deep, is
        // not followed.
        if (Depth() + 1 > kMaxDepth || !visited.insert(first).second)
            return;
        auto* table = new TIdePartitionTable(m_disc, type, this, slot, first, size);
        table->SetGeometry(m_sectorsPerTrack, m_heads, m_totalSectors);
        m_children[slot] = table;
        table->Read(visited);
    } else if (type == 0) {
        m_children[slot] = new TIdePartition(m_disc, 0, nullptr, slot, first, size);
    } else {
        m_children[slot] = TIdeFsPartitionFactory::CreateByType(m_disc, type, this, slot, first, size);
    }
}

// Turns an empty slot into a table that spans the whole area and takes its first sector: 4000
// sectors at 1000 give a table at 1000 with count 4000 and leave the area at 1001 with 3999.
TIdePartitionTable* TIdePartitionTable::CreateExtended(int slot, TPartition& area)
{
    auto* table = new TIdePartitionTable(m_disc, kExtendedType, this, slot, area.GetStart(), area.GetCount());
    table->SetGeometry(m_sectorsPerTrack, m_heads, m_totalSectors);
    for (int i = 0; i < kMbrSlots; ++i)
        table->m_children[i] = new TIdePartition(m_disc, 0, nullptr, i, 0, 0);
    area.SetStart(area.GetStart() + 1);
    area.SetCount(area.GetCount() - 1);
    // The blank table sector is written before the parent's entry points to it, so that the link
    // does not lead to old contents.
    uint8_t sector[512] = {};
    PutSignature(sector);
    m_disc->Write(sector, table->GetStart(), sizeof sector);
    delete m_children[slot];
    m_children[slot] = table;
    WriteChildEntry(table, 0);
    return table;
}

TIdePartition* TIdePartitionTable::PlacePartition(const char* fileSystem, TPartition& area, uint32_t size,
                                                  uint8_t bootFlag, const uint8_t* bootCode, int codeLength)
{
    // An area that starts right at GetEnd() still counts as inside, so a table can grow into the
    // space behind it.
    if (area.GetStart() < m_start || area.GetStart() > GetEnd())
        return nullptr;
    for (TIdePartition* child : m_children) {
        if (!child || !child->IsTable() || area.GetStart() < child->GetStart() || area.GetStart() > child->GetEnd())
            continue;
        auto* table = static_cast<TIdePartitionTable*>(child);
        TIdePartition* placed = table->PlacePartition(fileSystem, area, size, 0, bootCode, codeLength);
        // Enclosing tables that end before the new partition grow to hold it.
        for (TIdePartitionTable* t = placed ? table : nullptr; t && t->m_parent && t->GetEnd() < placed->GetEnd();
             t = t->m_parent) {
            t->SetCount(static_cast<uint32_t>(placed->GetEnd() - t->GetStart()));
            t->m_parent->WriteChildEntry(t, 0);
        }
        return placed;
    }
    int empty = -1;
    int emptyCount = 0;
    for (int slot = 0; slot < kMbrSlots; ++slot) {
        if (m_children[slot] && !IsTaken(m_children[slot])) {
            emptyCount += 1;
            if (empty < 0)
                empty = slot;
        }
    }
    // Neither a new table nor the partition may reach past the disc.
    uint64_t needed = static_cast<uint64_t>(area.GetStart()) + size + (emptyCount <= 2 ? 1 : 0);
    if (emptyCount == 0 || needed > m_disc->GetSectorCount())
        return nullptr;
    // Four or three empty slots take the partition directly. With two or one, the first becomes a
    // nested table, whose four empty slots end the recursion.
    if (emptyCount <= 2)
        return CreateExtended(empty, area)->PlacePartition(fileSystem, area, size, 0, bootCode, codeLength);
    delete m_children[empty];
    m_children[empty] = nullptr;
    TIdePartition* partition = TIdeFsPartitionFactory::CreateByName(m_disc, fileSystem, this, empty, area.GetStart(),
                                                                    size, bootCode, codeLength);
    // The slot gets an empty object again; left null, it would no longer count as empty.
    if (!partition) {
        m_children[empty] = new TIdePartition(m_disc, 0, nullptr, empty, 0, 0);
        return nullptr;
    }
    m_children[empty] = partition;
    // Nested calls pass a flag of 0, so only slot 0 of the table first asked can become bootable.
    WriteChildEntry(partition, empty == 0 ? bootFlag : 0);
    return partition;
}

void TIdePartitionTable::RemoveEntry(int slot)
{
    TIdePartition* old = m_children[slot];
    if (IsTaken(old)) {
        m_children[slot] = new TIdePartition(m_disc, 0, nullptr, slot, 0, 0);
        // Tables that end where the entry ended shrink by its size.
        for (TIdePartitionTable* t = this;
             t && t->m_parent && t->GetEnd() == old->GetEnd() && t->GetCount() >= old->GetCount(); t = t->m_parent) {
            // A table at 1000 with 8000 sectors that loses an entry from 5000 to 8999 keeps 4000.
            // The count check in the loop stops the unsigned subtraction from wrapping.
            t->SetCount(t->GetCount() - old->GetCount());
            t->m_parent->WriteChildEntry(t, 0);
        }
        // ClearEntry still needs the parent and slot that old holds, so old is deleted only
        // afterwards.
        old->ClearEntry();
        delete old;
    }
    for (TIdePartition* child : m_children)
        if (IsTaken(child))
            return;
    // An empty nested table goes as well; that destroys this object, so
    // nothing of it is used after the call.
    if (TIdePartitionTable* parent = m_parent)
        parent->RemoveEntry(m_slot);
}
