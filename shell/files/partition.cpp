/*
 * Supplies the default behaviour of a partition and keeps the list of a disc's partitions and free
 * areas. The list owns only the free areas: Clear and Drop delete those and merely forget the
 * others. Both call IsFree on the entries they remove, so a used partition must stay alive for as
 * long as it is listed. Partitions have to be added and sorted by start before AddFreeAreas fills
 * the gaps between them.
 */
#include "shell/files/partition.h"

#include "shell/files/disc.h"

#include <algorithm>

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFF;

} // namespace

TPartition::TPartition(TDisc* disc, uint32_t start, uint32_t count) : m_disc(disc), m_start(start), m_count(count)
{
}

TPartition::~TPartition() = default;

TDriveInfo* TPartition::GetDrive()
{
    return nullptr;
}

double TPartition::GetFreeMb()
{
    return 0.0;
}

int TPartition::IsFree()
{
    return 0;
}

int TPartition::IsUsed()
{
    return 0;
}

int TPartition::GetBytesPerSector() const
{
    return m_disc ? static_cast<int>(m_disc->GetBytesPerSector()) : 0;
}

double TPartition::GetSizeMb() const
{
    // The product is formed in double: 8388608 sectors of 512 bytes are 4096 MB, which would wrap
    // in 32 bits.
    return static_cast<double>(m_count) * GetBytesPerSector() / (1024.0 * 1024.0);
}

int TPartition::ReadSector(uint32_t sector, void* buffer, uint32_t bytes)
{
    // The sector counts from the partition's start: with a start of 1000, sector 5 is disc sector
    // 1005. A sector equal to m_count is already outside and gives 0.
    return m_disc && sector < m_count ? m_disc->Read(buffer, static_cast<uint64_t>(m_start) + sector, bytes) : 0;
}

int TPartition::WriteSector(uint32_t sector, const void* buffer, uint32_t bytes)
{
    return m_disc && sector < m_count ? m_disc->Write(buffer, static_cast<uint64_t>(m_start) + sector, bytes) : 0;
}

TFreePartition::TFreePartition(TDisc* disc) : TPartition(disc, 0, 0)
{
}

const char* TFreePartition::GetTypeName()
{
    return "Free";
}

int TFreePartition::IsFree()
{
    return 1;
}

TDiscPartition::TDiscPartition(TDisc* disc) : m_disc(disc)
{
}

TDiscPartition::~TDiscPartition()
{
    Clear();
}

void TDiscPartition::Clear()
{
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i]->IsFree())
            delete m_entries[i];
        m_entries[i] = nullptr;
    }
    m_count = 0;
}

bool TDiscPartition::Insert(int index, TPartition* partition)
{
    // On false the caller still owns the partition, which is why InsertFree deletes its area then.
    if (m_count == kMaxEntries) {
        m_overflowed = true;
        return false;
    }
    std::move_backward(m_entries + index, m_entries + m_count, m_entries + m_count + 1);
    m_entries[index] = partition;
    ++m_count;
    return true;
}

void TDiscPartition::Add(TPartition* partition)
{
    if (partition->IsUsed())
        Insert(m_count, partition);
}

void TDiscPartition::Drop(int index)
{
    if (index < 0 || index >= m_count)
        return;
    if (m_entries[index]->IsFree())
        delete m_entries[index];
    std::move(m_entries + index + 1, m_entries + m_count, m_entries + index);
    m_entries[--m_count] = nullptr;
}

void TDiscPartition::SortByStart()
{
    // A stable sort keeps partitions with the same start in the order they were added.
    std::stable_sort(m_entries, m_entries + m_count,
                     [](const TPartition* a, const TPartition* b) { return a->GetStart() < b->GetStart(); });
}

void TDiscPartition::InsertFree(int& index, uint64_t start, uint64_t count)
{
    if (start > kMax32)
        return; // beyond what a 32-bit start can address
    auto* area = new TFreePartition(m_disc);
    area->SetStart(static_cast<uint32_t>(start));
    area->SetCount(static_cast<uint32_t>(std::min(count, kMax32)));
    // The index moves along with the entry it pointed to, so the caller's loop stays on the same
    // partition.
    if (Insert(index, area))
        ++index;
    else
        delete area;
}

void TDiscPartition::AddFreeAreas(const std::vector<uint32_t>& tableSectors)
{
    uint64_t previousEnd = 0;
    size_t table = 0;
    // A gap up to the next partition or table sector is listed one sector
    // short, which leaves room for the table a placement may have to make.
    auto addGap = [&](int& index, uint64_t next) {
        if (previousEnd + kMinFreeGap < next)
            InsertFree(index, previousEnd, next - previousEnd - 1);
    };
    auto passTables = [&](uint64_t below, int& index) {
        // A table sector splits a gap. With previousEnd at 1000, a table at 3000 and a partition
        // at 5000, the areas are 1999 sectors at 1000 and 1998 at 3001, if kMinFreeGap allows
        // them. The cursor only moves forward, so tableSectors must be in ascending order.
        for (; table < tableSectors.size() && tableSectors[table] < below; ++table) {
            if (tableSectors[table] < previousEnd)
                continue;
            addGap(index, tableSectors[table]);
            previousEnd = static_cast<uint64_t>(tableSectors[table]) + 1;
        }
    };
    for (int i = 0; i < m_count; ++i) {
        TPartition* partition = m_entries[i];
        passTables(partition->GetStart(), i);
        addGap(i, partition->GetStart());
        // The maximum keeps the end from moving back when a partition lies within an earlier one.
        previousEnd = std::max(previousEnd, partition->GetEnd());
    }
    uint64_t end = m_disc ? m_disc->GetSectorCount() : 0;
    int last = m_count;
    // The loop passed only tables in front of a partition; those behind the last one are handled
    // here.
    passTables(end, last);
    // The area at the end runs to the last sector.
    if (previousEnd + kMinFreeGap < end)
        InsertFree(last, previousEnd, end - previousEnd);
}
