/*
 * Turns the raw fields of one GPT entry into the values and texts to be shown. The constructor
 * does all the work and the getters return what it stored. It resolves the type first, because the
 * type text decides whether ReadLabel looks into the partition's first sector or the name becomes
 * "UNKNOWN". An invalid entry keeps its zero and empty defaults.
 */
#include "shell/files/gpt_partition_entry.h"

#include "shell/files/disc.h"
#include "kernel/little_endian.h"
#include "shell/files/gpt_types.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kNameUnits = 36;
constexpr int kLabelLength = 8;
constexpr size_t kOemOffset = 3;
constexpr size_t kFat16LabelOffset = 54;
constexpr size_t kFat32LabelOffset = 82;

// These GUID bytes are stored in reading order, so 87 C0 gives 87C0.
unsigned BigWord(const uint8_t* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); }

} // namespace

// The caller's buffer must hold 37 characters, 36 and the terminator. The stored bytes A2 A0 D0 EB
// come out as EBD0A0A2.
void FormatGuid(const TGuid& guid, char* text)
{
    const uint8_t* b = guid.bytes;
    unsigned long first = ReadLe32(b);
    std::snprintf(text, 37, "%08lX-%04X-%04X-%04X-%04X%04X%04X", first, ReadLe16(b + 4), ReadLe16(b + 6), BigWord(b + 8),
                  BigWord(b + 10), BigWord(b + 12), BigWord(b + 14));
}

TGptPartitionEntry::TGptPartitionEntry(TDisc* disc, const TGuid& type, uint64_t firstLba, uint64_t lastLba,
                                       const uint16_t* name)
{
    // The signed test refuses 0 and also numbers from 2^63 up.
    m_valid = static_cast<int64_t>(firstLba) > 0 ? 1 : 0;
    if (!m_valid)
        return;
    m_firstLba = firstLba;
    m_lastLba = lastLba;
    // Both ends count, so 100 to 199 is 100 sectors. A last sector before the first gives 0
    // instead of wrapping.
    m_sectorCount = lastLba >= firstLba ? lastLba - firstLba + 1 : 0;
    m_disc = disc;
    const char* known = KnownGptTypeName(type);
    if (known)
        std::snprintf(m_typeText, sizeof m_typeText, "%s", known);
    else
        FormatGuid(type, m_typeText);
    // Keeps the low byte of each unit. At most 36 of the 40 zeroed bytes are filled, so the text
    // stays terminated. For the two types below it remains as the name if the sector cannot be
    // read.
    for (int i = 0; i < kNameUnits && name[i]; ++i)
        m_nameText[i] = static_cast<char>(name[i] & 0xFF);
    // These texts must match the names in the known-type table exactly.
    if (std::strcmp(m_typeText, "Basic Data") == 0 || std::strcmp(m_typeText, "EFI System") == 0)
        ReadLabel();
    else
        std::snprintf(m_nameText, sizeof m_nameText, "UNKNOWN");
}

void TGptPartitionEntry::ReadLabel()
{
    uint8_t sector[512];
    if (!m_disc || m_firstLba >= m_disc->GetSectorCount() || !m_disc->Read(sector, m_firstLba, sizeof sector))
        return;
    // The system's own boot sectors and those of mkfs name the file system
    // at the FAT12/16 position, FAT32 volumes made elsewhere at the FAT32 one.
    uint8_t c = sector[kOemOffset];
    // For other first letters the OEM name itself is shown, as "NTFS" is for an NTFS volume.
    size_t at = kOemOffset;
    if (c == 'm' || c == 'V')
        at = kFat16LabelOffset;
    else if (c == 'M')
        at = kFat32LabelOffset;
    std::memset(m_nameText, 0, sizeof m_nameText);
    std::memcpy(m_nameText, sector + at, kLabelLength);
    // Cuts trailing blanks, so "FAT32   " becomes "FAT32". The first character stays even if it is
    // blank.
    for (int i = kLabelLength - 1; i > 0 && m_nameText[i] == ' '; --i)
        m_nameText[i] = 0;
}

double TGptPartitionEntry::GetSizeMb() const
{
    return static_cast<double>(m_sectorCount) * 512 / (1024.0 * 1024.0);
}
