/*
 * Prints the partition layout of one hard disc or of all of them. Execute picks the discs and
 * ShowDisc chooses the form: ShowGpt for a GPT disc, otherwise ShowTable for the raw MBR tables
 * under /D or ShowList for the flat list. ShowEntry formats an MBR row for both of the latter.
 * Free areas come from the list itself on an MBR disc, while ShowGpt works them out from the gaps
 * between records. Nothing here changes the disc's partitions.
 */
#include "shell/files/show_partition_command.h"

#include "kernel/discs.h"
#include "shell/files/disc.h"
#include "shell/files/disc_command_support.h"
#include "shell/files/drive_info.h"
#include "shell/files/gpt_disc_partition.h"
#include "shell/files/ide_disc_partition.h"
#include "shell/files/ide_partition_table.h"

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// With Low, splits a 64-bit sector number into two 32-bit halves for the hex fields: 0x123456789
// is printed as 0001_23456789.
unsigned long High(uint64_t value)
{
    return static_cast<unsigned long>(value >> 32);
}

unsigned long Low(uint64_t value)
{
    return static_cast<unsigned long>(value & 0xFFFFFFFF);
}

// The last sector is inclusive: a start of 2048 with a count of 204800 gives 206847. The count
// must not be 0, or the result would lie in front of the start.
unsigned long Last(const TPartition& partition)
{
    return static_cast<unsigned long>(partition.GetStart() + partition.GetCount() - 1);
}

} // namespace

int TShowPartitionCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'D', &m_tables}});
}

// The index is the list number when ShowList calls and the slot number when ShowTable does, so the
// same partition can show different numbers with and without /D.
void TShowPartitionCommand::ShowEntry(int index, TIdePartition* partition)
{
    if (!partition)
        return;
    // An empty slot has no last sector to show, so it must leave before Last is called.
    if (partition->GetCount() == 0) {
        WriteMessage(kNoEntry, index);
        return;
    }
    TString line;
    // Only a used entry is asked for its drive. Without a drive the row has no letter and no free
    // space, as the second format shows.
    TDriveInfo* drive = partition->IsUsed() ? partition->GetDrive() : nullptr;
    if (drive) {
        char letter[3] = {static_cast<char>('A' + drive->GetDrive()), ':', 0};
        line.Printf("%d: %s %02hX %08lX-%08lX %8s %15.3f MB %15.3f MB\r\n", index, letter,
                    static_cast<unsigned short>(partition->GetType()), static_cast<unsigned long>(partition->GetStart()),
                    Last(*partition), partition->GetTypeName(), partition->GetSizeMb(), partition->GetFreeMb());
    } else {
        line.Printf("%d: -- %02hX %08lX-%08lX %8s %15.3f MB\r\n", index, static_cast<unsigned short>(partition->GetType()),
                    static_cast<unsigned long>(partition->GetStart()), Last(*partition), partition->GetTypeName(),
                    partition->GetSizeMb());
    }
    Write(line.GetData());
}

void TShowPartitionCommand::ShowList(TIdeDiscPartition& list)
{
    TDisc& disc = *list.GetDisc();
    WriteMessage(kMbrDiscGeometry, High(disc.GetSectorCount()), Low(disc.GetSectorCount()), disc.GetSectorsPerTrack(),
                 disc.GetHeads());
    WriteMessage(kMbrHeading);
    for (int i = 0; i < list.GetCount(); ++i) {
        TPartition* entry = list.GetEntry(i);
        // Whatever is not free in this list must be a TIdePartition; the unchecked cast relies on
        // it.
        if (!entry->IsFree()) {
            ShowEntry(i, static_cast<TIdePartition*>(entry));
            continue;
        }
        TString line;
        line.Printf("%d: -- -- %08lX-%08lX %8s %15.3f MB\r\n", i, static_cast<unsigned long>(entry->GetStart()),
                    Last(*entry), entry->GetTypeName(), entry->GetSizeMb());
        Write(line.GetData());
    }
}

// Works in two passes: first every slot of this table, then a block of its own for each nested
// table, by recursion. In a single pass the nested blocks would break up the rows of their parent.
void TShowPartitionCommand::ShowTable(TIdePartitionTable* table)
{
    TString line;
    line.Printf("%08lX-%08lX %15.3f MB\r\n", static_cast<unsigned long>(table->GetStart()), Last(*table),
                table->GetSizeMb());
    Write(line.GetData());
    WriteMessage(kMbrHeading);
    for (int slot = 0; slot < kMbrSlots; ++slot)
        ShowEntry(slot, table->GetChild(slot));
    for (int slot = 0; slot < kMbrSlots; ++slot) {
        TIdePartition* child = table->GetChild(slot);
        if (child && child->IsTable())
            ShowTable(static_cast<TIdePartitionTable*>(child));
    }
}

// Both ends are inclusive, hence the + 1. Sectors count as 512 bytes and the cast drops the
// fraction: 34 to 2047 is 2014 sectors, about 0.98 MB, and shows as 0 MB.
void TShowPartitionCommand::ShowGptFree(uint64_t first, uint64_t last)
{
    TString line;
    line.Printf("-: -- %04lX_%08lX-%04lX_%08lX     Free %8ld MB \r\n", High(first), Low(first), High(last), Low(last),
                static_cast<long>(static_cast<double>(last - first + 1) * 512 / kMb));
    Write(line.GetData());
}

void TShowPartitionCommand::ShowGpt(TDisc& disc)
{
    TGptDiscPartition gpt(&disc);
    gpt.Read();
    WriteMessage(kGptDiscSize, High(disc.GetSectorCount()), Low(disc.GetSectorCount()));
    WriteMessage(kGptHeading);
    // A disc without a table gets its size and the heading, but no rows.
    if (!gpt.HasTable())
        return;
    // The first sector not yet accounted for. If it is 34 and the first record covers 2048 to
    // 4095, the loop shows 34 to 2047 as free, then the record, and goes on at 4096. This needs
    // the records in ascending order of first sector.
    uint64_t current = gpt.GetFirstUsableLba();
    for (int i = 0; i < gpt.GetRecordCount(); ++i) {
        const TGptPartitionEntry& record = gpt.GetRecord(i);
        uint64_t first = record.GetFirstLba();
        uint64_t last = record.GetLastLba();
        if (current < first)
            ShowGptFree(current, first - 1);
        int drive = disc.FindDrive64(first);
        // Drive 0 means none: the letter is built all the same, but the row prints "--" in its
        // place.
        char letter[3] = {static_cast<char>('A' + drive), ':', 0};
        TString line;
        line.Printf("%d: %s %04lX_%08lX-%04lX_%08lX %8s %8ld MB %.24s\r\n", i, drive ? letter : "--", High(first),
                    Low(first), High(last), Low(last), record.GetNameText(), static_cast<long>(record.GetSizeMb()),
                    record.GetTypeText());
        Write(line.GetData());
        current = last + 1;
    }
    if (gpt.GetLastUsableLba() > current)
        ShowGptFree(current, gpt.GetLastUsableLba());
}

void TShowPartitionCommand::ShowDisc(TDisc& disc)
{
    char name[256] = {};
    // A disc whose name cannot be had is still listed, with an empty name.
    if (!GetDiscName(static_cast<uint32_t>(disc.GetDiscNumber()), name, sizeof name))
        name[0] = 0;
    Write("\r\n");
    WriteMessage(kDiscName, disc.GetDiscNumber(), name);
    if (disc.GetCachedBytes() != 0)
        WriteMessage(kDiscCache, static_cast<double>(disc.GetCachedBytes()) / kMb,
                     static_cast<double>(disc.GetLockedBytes()) / kMb);
    if (disc.IsGpt()) {
        ShowGpt(disc);
        return;
    }
    TIdeDiscPartition list(&disc);
    // /D needs a root table to start from; without one the flat list is shown.
    if (m_tables && list.GetRoot())
        ShowTable(list.GetRoot());
    else
        ShowList(list);
    // Follows the rows, to tell the user that the list does not hold every entry of the disc.
    if (list.HasOverflowed())
        WriteMessage(kPartitionListFull, disc.GetDiscNumber(), TDiscPartition::kMaxEntries);
}

int TShowPartitionCommand::Execute(char* text)
{
    m_tables = 0;
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    if (*text == 0) {
        // Numbers without a disc are passed over, and the result is 0 even when none is found.
        for (int number = 0; number < kHardDiscs; ++number) {
            std::unique_ptr<TDisc> disc = FindHardDisc(number);
            if (disc)
                ShowDisc(*disc);
        }
        return 0;
    }
    int64_t number = 0;
    std::unique_ptr<TDisc> disc = FindDiscInText(*this, text, number);
    if (!disc)
        return 1;
    ShowDisc(*disc);
    return 0;
}
