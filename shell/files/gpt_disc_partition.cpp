/*
 * Loads a GUID partition table into memory, edits it there and writes both copies back. Read takes
 * the first header that passes its checks, points m_header at it, brings the other header into
 * line, sorts m_array and builds the records. AddPartition and RemovePartition change m_array but
 * leave the records as they were until the next Read. The table reaches the disc through Write,
 * which puts the same array behind both headers, while a new partition's boot sector and file
 * system are written at once. The free-space search and the edits rely on used entries standing
 * first in m_array, ordered by first sector.
 */
#include "shell/files/gpt_disc_partition.h"

#include "kernel/crc.h"
#include "kernel/fat_format.h"
#include "kernel/guids.h"
#include "shell/files/boot_block.h"
#include "shell/files/disc.h"
#include "kernel/little_endian.h"
#include "shell/files/gpt_types.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Must match the size of the class's Sector arrays, as kEntrySize must match the 128 written out
// in Entry().
constexpr uint32_t kSector = 512;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kNewEntries = 128;
// The array CRC at offset 88 is the last field and takes 4 bytes, so a header has at least 92.
constexpr uint32_t kMinHeaderSize = 92;
constexpr uint64_t kPrimaryLba = 1;
constexpr uint64_t kPrimaryArrayLba = 2;
// A new table: the array of 128 entries takes 32 sectors after the header.
constexpr uint64_t kReservedSectors = 34;
constexpr char kSignature[] = "EFI PART";

// Header fields.
constexpr size_t kRevision = 8;
constexpr size_t kHeaderSize = 12;
constexpr size_t kHeaderCrc = 16;
constexpr size_t kOwnLba = 24;
constexpr size_t kOtherLba = 32;
constexpr size_t kFirstUsable = 40;
constexpr size_t kLastUsable = 48;
constexpr size_t kDiscGuid = 56;
constexpr size_t kArrayLba = 72;
constexpr size_t kEntryCount = 80;
constexpr size_t kEntrySizeField = 84;
constexpr size_t kArrayCrc = 88;

// Entry fields.
constexpr size_t kUniqueGuid = 16;
constexpr size_t kFirstLba = 32;
constexpr size_t kLastLba = 40;
constexpr size_t kName = 56;
constexpr int kNameUnits = 36;

uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0;
    CalculateCrc32(0xFFFFFFFF, data, static_cast<uint32_t>(length), crc);
    return crc;
}

// Sorting, searching and removing rest on this test: a first sector of 0 marks an empty entry,
// whatever its other bytes hold.
bool IsUsed(const uint8_t* entry)
{
    return ReadLe64(entry + kFirstLba) != 0;
}

// The header's own CRC over its header-size bytes with the CRC field 0;
// false for a header size out of range.
bool HasHeaderCrc(uint8_t* header)
{
    uint32_t size = ReadLe32(header + kHeaderSize);
    // The size is checked before it serves as the CRC length, since more than 512 would run past
    // the sector buffer.
    if (std::memcmp(header, kSignature, 8) != 0 || size < kMinHeaderSize || size > kSector)
        return false;
    uint32_t stored = ReadLe32(header + kHeaderCrc);
    // The CRC is defined with its own field at zero. The field stays zero in the caller's buffer,
    // and WriteHeader fills it in again.
    WriteLe32(header + kHeaderCrc, 0);
    return Crc32(header, size) == stored;
}

// The division leaves no remainder because HasSoundFields takes only multiples of 4 entries: 128
// entries of 128 bytes are 32 sectors.
uint64_t ArraySectors(uint32_t entries)
{
    return static_cast<uint64_t>(entries) * kEntrySize / kSector;
}

// The header's fields agree with each other and with a disc of `sectors`
// sectors: its own place, an entry array of 4 to 1024 entries of 128 bytes
// outside the usable area, and room for the backup behind the usable area.
bool HasSoundFields(const uint8_t* header, uint64_t lba, uint64_t sectors)
{
    uint32_t entries = ReadLe32(header + kEntryCount);
    uint64_t first = ReadLe64(header + kFirstUsable);
    uint64_t last = ReadLe64(header + kLastUsable);
    uint64_t array = ReadLe64(header + kArrayLba);
    if (ReadLe64(header + kOwnLba) != lba || ReadLe32(header + kEntrySizeField) != kEntrySize || entries == 0 ||
        entries > TGptDiscPartition::kMaxEntries || entries % (kSector / kEntrySize) != 0)
        return false;
    uint64_t arraySectors = ArraySectors(entries);
    // The backup needs its array and one header sector after the last usable sector. On 1000
    // sectors with 128 entries, a last usable sector of 966 leaves 33 sectors, just enough for 32
    // + 1.
    if (first < kPrimaryArrayLba || first > last || last >= sectors || sectors - 1 - last <= arraySectors)
        return false;
    bool arrayInside = array + arraySectors > first && array <= last;
    bool headerInside = lba >= array && lba < array + arraySectors;
    // The array's length is compared with what is left after its start, not added to it, so a huge
    // start cannot wrap round and pass.
    return array >= kPrimaryLba && array < sectors && arraySectors <= sectors - array && !arrayInside && !headerInside;
}

} // namespace

TGptDiscPartition::TGptDiscPartition(TDisc* disc) : m_disc(disc)
{
}

uint64_t TGptDiscPartition::GetFirstUsableLba() const
{
    return m_header ? ReadLe64(m_header->data() + kFirstUsable) : 0;
}

uint64_t TGptDiscPartition::GetLastUsableLba() const
{
    return m_header ? ReadLe64(m_header->data() + kLastUsable) : 0;
}

uint32_t TGptDiscPartition::EntryCount() const
{
    return static_cast<uint32_t>(m_array.size() / kEntrySize);
}

// Counts 34 sectors at each end plus the loader and one more. With no loader the smallest disc has
// 69 sectors, and its usable area is sectors 34 to 35.
bool TGptDiscPartition::FitsOnDisc(const TDisc& disc, uint32_t loaderSectors)
{
    return disc.IsValid() && disc.GetSectorCount() >= 2 * kReservedSectors + loaderSectors + 1;
}

bool TGptDiscPartition::ReadHeader(Sector& header, uint64_t lba, std::vector<uint8_t>& array)
{
    array.clear();
    uint64_t sectors = m_disc->GetSectorCount();
    // The order matters: the CRC must hold before the fields mean anything, and the fields must be
    // sound before the entry count sizes the array below.
    if (!m_disc->Read(header.data(), lba, kSector) || !HasHeaderCrc(header.data()) ||
        !HasSoundFields(header.data(), lba, sectors))
        return false;
    uint64_t first = ReadLe64(header.data() + kArrayLba);
    uint64_t count = ArraySectors(ReadLe32(header.data() + kEntryCount));
    array.resize(count * kSector);
    for (uint64_t i = 0; i < count; ++i)
        if (!m_disc->Read(array.data() + i * kSector, first + i, kSector))
            return false;
    // A header whose array does not match its CRC is refused as a whole, so Read goes on to the
    // backup even if the primary header itself is good.
    if (Crc32(array.data(), array.size()) != ReadLe32(header.data() + kArrayCrc)) {
        array.clear();
        return false;
    }
    return true;
}

void TGptDiscPartition::Read()
{
    m_records.clear();
    m_header = nullptr;
    if (!m_disc || !m_disc->IsValid() || m_disc->GetSectorCount() < 2)
        return;
    // m_header must be set before RepairBackup runs, because that reads the last usable sector
    // through it.
    if (ReadHeader(m_primary, kPrimaryLba, m_array)) {
        m_header = &m_primary;
        RepairBackup();
    } else if (ReadHeader(m_backup, m_disc->GetSectorCount() - 1, m_array) &&
               kPrimaryArrayLba + ArraySectors(EntryCount()) <= ReadLe64(m_backup.data() + kFirstUsable)) {
        m_header = &m_backup;
        RepairPrimary();
    } else {
        // An empty m_array with a null m_header stands for "no table", and Write then makes a new
        // one.
        m_array.clear();
        return;
    }
    // Entries on the disc may be in any order. The sorted order is also what a later Write stores.
    SortEntries();
    for (uint32_t i = 0; i < EntryCount() && m_records.size() < kMaxRecords; ++i) {
        const uint8_t* entry = Entry(i);
        TGuid type;
        std::memcpy(type.bytes, entry, sizeof type.bytes);
        // The name is 36 little-endian 16-bit units that need not end in zero, so one more unit
        // holds the terminator.
        uint16_t name[kNameUnits + 1] = {};
        for (int unit = 0; unit < kNameUnits; ++unit)
            name[unit] = static_cast<uint16_t>(entry[kName + 2 * unit] | entry[kName + 2 * unit + 1] << 8);
        auto record = std::make_unique<TGptPartitionEntry>(m_disc, type, ReadLe64(entry + kFirstLba),
                                                           ReadLe64(entry + kLastLba), name);
        // Empty entries have first sector 0 and fail this test. They stay in m_array but get no
        // record.
        if (record->IsValid())
            m_records.push_back(std::move(record));
    }
}

// Builds one header from the other with the places swapped. The result has the minimum size of 92,
// so bytes beyond that in the source are not carried over, and its own CRC stays 0 until
// WriteHeader.
void TGptDiscPartition::RebuildHeader(Sector& header, const Sector& from, uint64_t lba, uint64_t otherLba,
                                      uint64_t arrayLba)
{
    header.fill(0);
    std::memcpy(header.data(), kSignature, 8);
    std::memcpy(header.data() + kRevision, from.data() + kRevision, 4);
    WriteLe32(header.data() + kHeaderSize, kMinHeaderSize);
    WriteLe64(header.data() + kOwnLba, lba);
    WriteLe64(header.data() + kOtherLba, otherLba);
    // 16 bytes cover both the first and the last usable sector.
    std::memcpy(header.data() + kFirstUsable, from.data() + kFirstUsable, 16);
    std::memcpy(header.data() + kDiscGuid, from.data() + kDiscGuid, 16);
    WriteLe64(header.data() + kArrayLba, arrayLba);
    // 12 bytes cover the entry count, the entry size and the array CRC.
    std::memcpy(header.data() + kEntryCount, from.data() + kEntryCount, 12);
}

// Keeps the backup where the primary says it is if its array fits between the usable area and that
// header, else moves it to the last sector. HasSoundFields has already proved that there is room
// there: on 1000 sectors with last usable 966, the array goes to 967 and the header to 999.
void TGptDiscPartition::RepairBackup()
{
    uint64_t sectors = m_disc->GetSectorCount();
    uint64_t arraySectors = ArraySectors(EntryCount());
    uint64_t alt = ReadLe64(m_primary.data() + kOtherLba);
    // A backup on or before the usable area would overwrite it.
    if (alt >= sectors || alt <= GetLastUsableLba() + arraySectors)
        alt = sectors - 1;
    WriteLe64(m_primary.data() + kOtherLba, alt);
    // The entry counts must agree because both headers are written with the one m_array, whose
    // length WriteHeader takes from the header's count.
    bool good = m_disc->Read(m_backup.data(), alt, kSector) && HasHeaderCrc(m_backup.data()) &&
                HasSoundFields(m_backup.data(), alt, sectors) &&
                ReadLe32(m_backup.data() + kEntryCount) == EntryCount();
    if (!good)
        RebuildHeader(m_backup, m_primary, alt, kPrimaryLba, alt - arraySectors);
}

// The backup stays the source behind m_header. Read has checked that an array starting at sector 2
// ends before the first usable sector.
void TGptDiscPartition::RepairPrimary()
{
    RebuildHeader(m_primary, m_backup, kPrimaryLba, ReadLe64(m_backup.data() + kOwnLba), kPrimaryArrayLba);
}

void TGptDiscPartition::SortEntries()
{
    uint32_t count = EntryCount();
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Used entries first, by first sector; empty ones keep their order last.
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        const uint8_t* x = Entry(a);
        const uint8_t* y = Entry(b);
        // Two empty entries compare as equal, which keeps the ordering consistent and lets the
        // stable sort leave them in place.
        if (!IsUsed(x) || !IsUsed(y))
            return IsUsed(x) && !IsUsed(y);
        return ReadLe64(x + kFirstLba) < ReadLe64(y + kFirstLba);
    });
    std::vector<uint8_t> sorted(m_array.size());
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(sorted.data() + i * kEntrySize, Entry(order[i]), kEntrySize);
    m_array.swap(sorted);
}

// Lays out a new table from both ends. On 1000 sectors without a loader the primary array takes 2
// to 33, the usable area 34 to 966, the backup array 967 to 998 and the backup header 999. Loader
// sectors push the first usable sector up and so lie between the primary array and the partitions.
void TGptDiscPartition::InitHeader(Sector& header, uint64_t lba, uint32_t loaderSectors, const TGuid& discGuid)
{
    uint64_t sectors = m_disc->GetSectorCount();
    bool primary = lba == kPrimaryLba;
    header.fill(0);
    std::memcpy(header.data(), kSignature, 8);
    // The revision becomes the bytes 0, 0, 1, 0, which is version 1.0.
    header[kRevision + 2] = 1;
    WriteLe32(header.data() + kHeaderSize, kMinHeaderSize);
    WriteLe64(header.data() + kOwnLba, lba);
    WriteLe64(header.data() + kOtherLba, primary ? sectors - 1 : kPrimaryLba);
    WriteLe64(header.data() + kFirstUsable, kReservedSectors + loaderSectors);
    WriteLe64(header.data() + kLastUsable, sectors - kReservedSectors);
    std::memcpy(header.data() + kDiscGuid, discGuid.bytes, sizeof discGuid.bytes);
    WriteLe64(header.data() + kArrayLba, primary ? kPrimaryArrayLba : sectors - kReservedSectors + 1);
    WriteLe32(header.data() + kEntryCount, kNewEntries);
    WriteLe32(header.data() + kEntrySizeField, kEntrySize);
}

void TGptDiscPartition::WriteHeader(Sector& header)
{
    // The order is fixed: the header CRC covers the array CRC, so the array CRC goes in first, and
    // the CRC field must be zero while the header is summed.
    WriteLe32(header.data() + kHeaderCrc, 0);
    uint32_t entries = ReadLe32(header.data() + kEntryCount);
    WriteLe32(header.data() + kArrayCrc, Crc32(m_array.data(), ArraySectors(entries) * kSector));
    WriteLe32(header.data() + kHeaderCrc, Crc32(header.data(), ReadLe32(header.data() + kHeaderSize)));
    m_disc->Write(header.data(), ReadLe64(header.data() + kOwnLba), kSector);
    uint64_t array = ReadLe64(header.data() + kArrayLba);
    for (uint64_t i = 0; i < ArraySectors(entries); ++i)
        m_disc->Write(m_array.data() + i * kSector, array + i, kSector);
}

// With a table in memory loaderSectors has no effect, since the usable area is kept as it was
// read.
int TGptDiscPartition::Write(uint32_t loaderSectors)
{
    if (m_array.empty()) {
        if (!m_disc || !FitsOnDisc(*m_disc, loaderSectors))
            return 0;
        // Both headers carry the same disc GUID, so it is made once here.
        TGuid discGuid{};
        CreateGuid(discGuid.bytes);
        InitHeader(m_primary, kPrimaryLba, loaderSectors, discGuid);
        InitHeader(m_backup, m_disc->GetSectorCount() - 1, loaderSectors, discGuid);
        m_header = &m_primary;
        m_array.assign(kNewEntries * kEntrySize, 0);
    }
    WriteHeader(m_primary);
    WriteHeader(m_backup);
    return 1;
}

// Walks the sorted entries and returns the start of the first gap that is large enough, or 0,
// which cannot be a usable sector. With first usable 34 and an entry at 100 to 199, a request for
// 66 gives 34, while 67 moves on to 200.
uint64_t TGptDiscPartition::FindFreeSpace(uint64_t sectors) const
{
    uint64_t last = GetLastUsableLba();
    uint64_t current = GetFirstUsableLba();
    for (uint32_t i = 0; i < EntryCount(); ++i) {
        const uint8_t* entry = Entry(i);
        if (!IsUsed(entry)) {
            // The space after the last entry must be larger than asked.
            return last >= current && last - current > sectors ? current : 0;
        }
        uint64_t first = ReadLe64(entry + kFirstLba);
        // Only a gap that lies before the entry and inside the usable area
        // counts; an overlapping or misplaced entry gives none.
        if (first >= current && first - current >= sectors && current + sectors - 1 <= last)
            return current;
        // The maximum keeps the position from going back when an entry lies inside an earlier one.
        current = std::max(current, ReadLe64(entry + kLastLba) + 1);
    }
    return 0;
}

// Finds the slot that keeps the array sorted and moves the entries from there up by one. The
// returned slot still holds its old bytes, so the caller must clear it. Null when there is no slot
// to use, as with an empty array.
uint8_t* TGptDiscPartition::InsertEntry(uint64_t firstLba)
{
    uint32_t count = EntryCount();
    uint32_t index = 0;
    if (firstLba != GetFirstUsableLba())
        while (index < count && IsUsed(Entry(index)) && ReadLe64(Entry(index) + kFirstLba) <= firstLba)
            ++index;
    if (index >= count)
        return nullptr;
    std::memmove(Entry(index) + kEntrySize, Entry(index), static_cast<size_t>(count - 1 - index) * kEntrySize);
    return Entry(index);
}

void TGptDiscPartition::WriteFatBootSector(uint64_t sectors, uint64_t firstLba, const uint8_t* bootCode,
                                           int codeLength)
{
    uint8_t sector[kSector];
    BuildBootSector(sector, bootCode, codeLength, TBootBlock::ForPartition(*m_disc, sectors));
    m_disc->Write(sector, firstLba, kSector);
}

int TGptDiscPartition::AddPartition(const char* fileSystem, uint64_t sectors, const uint8_t* bootCode, int codeLength)
{
    if (!m_header || sectors == 0 || sectors >= UINT64_MAX / 2)
        return 0;
    // A partition gets one sector more than asked: 100 sectors at 34 become 101 and end at 134.
    uint64_t count = sectors + 1;
    // EXT4 gets a table entry and nothing else, so the 32-bit limit of the formatter does not
    // apply to it.
    bool plain = std::strcmp(fileSystem, "EXT4") == 0;
    uint64_t start = FindFreeSpace(count);
    // The format service takes 32-bit sector numbers.
    if (start == 0 || (!plain && (start > 0xFFFFFFFF || count > 0xFFFFFFFF)))
        return 0;
    // The GUID is made before InsertEntry moves anything, so a failure here leaves the table
    // unchanged.
    TGuid unique{};
    if (!CreateGuid(unique.bytes))
        return 0;
    TGuid type = GptTypeForFileSystem(fileSystem);
    uint8_t* entry = InsertEntry(start);
    if (!entry)
        return 0;
    // Fields not set below, such as the name, stay zero.
    std::memset(entry, 0, kEntrySize);
    std::memcpy(entry, type.bytes, sizeof type.bytes);
    std::memcpy(entry + kUniqueGuid, unique.bytes, sizeof unique.bytes);
    WriteLe64(entry + kFirstLba, start);
    WriteLe64(entry + kLastLba, start + count - 1);
    if (plain)
        return 1;
    WriteFatBootSector(count, start, bootCode, codeLength);
    // The formatter is given a file system, and an EFI System partition is formatted as FAT32.
    const char* format = std::strcmp(fileSystem, "EFI") == 0 ? "FAT32" : fileSystem;
    return FormatFileSystem(static_cast<uint32_t>(m_disc->GetDiscNumber()), static_cast<uint32_t>(start),
                            static_cast<uint32_t>(count), format)
               ? 1
               : 0;
}

// Closes the hole by moving the later entries down and clearing the last slot, so that used
// entries stay together at the front. The loop can stop at the first empty entry for the same
// reason.
int TGptDiscPartition::RemovePartition(uint64_t firstLba)
{
    uint32_t count = EntryCount();
    for (uint32_t i = 0; i < count && IsUsed(Entry(i)); ++i) {
        if (ReadLe64(Entry(i) + kFirstLba) != firstLba)
            continue;
        std::memmove(Entry(i), Entry(i) + kEntrySize, static_cast<size_t>(count - 1 - i) * kEntrySize);
        std::memset(Entry(count - 1), 0, kEntrySize);
        return 1;
    }
    return 0;
}
