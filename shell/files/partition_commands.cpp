/*
 * Makes and removes partitions on a hard disc, with separate paths for GPT and MBR discs. Both
 * Execute methods check the argument count, read the numbers and open the disc before a partition
 * list is built for it. The GPT path must call Read before it uses the list and WriteDefault to
 * store a change; the MBR path calls neither. ReportDiscFailure is asked after the operation, so a
 * disc error decides the exit code whatever the operation returned.
 */
#include "shell/files/partition_commands.h"

#include "kernel/disc_drives.h"
#include "kernel/time.h"
#include "shell/files/boot_images.h"
#include "shell/files/disc.h"
#include "shell/files/disc_command_support.h"
#include "shell/files/drive_info.h"
#include "shell/files/gpt_disc_partition.h"
#include "shell/files/ide_disc_partition.h"

#include <cstdio>

namespace {

constexpr int kBootCodeLength = 446;
// With 512-byte sectors, 2048 make 1 MB, so a request for 100 MB becomes 204800 sectors.
constexpr uint64_t kSectorsPerMb = 2048;
// Keeps the sector count below 2^42, so the 64-bit product in Execute cannot overflow.
constexpr int64_t kMaxSizeMb = 0x7FFFFFFF;
constexpr uint32_t kSettlePause = 1000;

} // namespace

int TMakePartitionCommand::CreatePartition(TDisc& disc, const char* fileSystem, uint64_t sectors)
{
    uint8_t code[512] = {};
    int length = LoadBootCode(kBootSectorImage, code, kBootCodeLength);
    int ok = 0;
    if (disc.IsGpt()) {
        TGptDiscPartition gpt(&disc);
        gpt.Read();
        ok = gpt.AddPartition(fileSystem, sectors, code, length);
        // WriteDefault is skipped when no entry was added, as there is no new table to store.
        if (ok)
            gpt.WriteDefault();
    } else {
        TIdeDiscPartition list(&disc);
        // A list that could not hold every partition does not know all the
        // space they take.
        if (list.HasOverflowed()) {
            WriteMessage(kPartitionListFull, disc.GetDiscNumber(), TDiscPartition::kMaxEntries);
            return 0;
        }
        ok = list.AddPartition(fileSystem, sectors, code, length);
    }
    // The pause and the wait follow a refused request too; Execute asks about disc failures only
    // after both.
    SleepMilliseconds(kSettlePause);
    disc.WaitReady();
    return ok;
}

int TMakePartitionCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    // With exactly three arguments, neither GetNext below can yield null.
    if (GetArgumentCount() != 3) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    TArgument* discArgument = GetFirstArgument();
    TArgument* nameArgument = discArgument->GetNext();
    TArgument* sizeArgument = nameArgument->GetNext();
    int64_t number = 0;
    int64_t sizeMb = 0;
    if (!ReadNumberArgument(*this, discArgument, number) || !ReadNumberArgument(*this, sizeArgument, sizeMb))
        return 1;
    std::unique_ptr<TDisc> disc = FindHardDisc(number);
    if (!disc)
        return 1;
    // A size out of range stops the && before CreatePartition runs and ends in the same message as
    // a request that could not be met.
    bool made = sizeMb > 0 && sizeMb <= kMaxSizeMb &&
                CreatePartition(*disc, nameArgument->GetText(), static_cast<uint64_t>(sizeMb) * kSectorsPerMb);
    // Stands before the test of `made`, so a failure of the disc is reported instead of the
    // general message.
    if (ReportDiscFailure(*this, *disc, number))
        return 1;
    if (!made) {
        WriteMessage(kCannotCreatePartition);
        return 1;
    }
    return 0;
}

int TRemovePartitionCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'Y', &m_yes}});
}

// /Y answers before anything is written, so neither the description nor the question appears.
// Otherwise every answer but kAnswerYes keeps the partition.
bool TRemovePartitionCommand::Confirm(int drive, int64_t number, int disc, double sizeMb)
{
    if (m_yes)
        return true;
    char size[64];
    std::snprintf(size, sizeof size, "%3.3f MB", sizeMb);
    if (drive) {
        // Drive numbers count from A as 0, so 2 gives "C:". 0 itself never gets here, because it
        // stands for no drive.
        char letter[3] = {static_cast<char>('A' + drive), ':', 0};
        WriteMessage(kRemovingDrive, letter, size);
    } else {
        WriteMessage(kRemovingPartition, static_cast<int>(number), disc, size);
    }
    TLangString question;
    return question.Ask(kAskDeletePartition) == kAnswerYes;
}

int TRemovePartitionCommand::RemoveGpt(TDisc& disc, int64_t number)
{
    TGptDiscPartition gpt(&disc);
    gpt.Read();
    if (number < 0 || number >= gpt.GetRecordCount()) {
        WriteMessage(kPartitionNotFound, static_cast<int>(number));
        return 1;
    }
    const TGptPartitionEntry& record = gpt.GetRecord(static_cast<int>(number));
    // The partition is removed by its first sector, not by its index, so the value is taken here,
    // before the table changes.
    uint64_t first = record.GetFirstLba();
    int drive = disc.FindDrive64(first);
    if (!Confirm(drive, number, disc.GetDiscNumber(), record.GetSizeMb()))
        return 1;
    // The drive goes first, so that it does not outlive the partition it maps.
    if (drive)
        RemoveDrive(static_cast<uint32_t>(drive));
    gpt.RemovePartition(first);
    gpt.WriteDefault();
    return 0;
}

int TRemovePartitionCommand::RemoveMbr(TDisc& disc, int64_t number)
{
    TIdeDiscPartition list(&disc);
    TPartition* entry = number >= 0 && number < list.GetCount() ? list.GetEntry(static_cast<int>(number)) : nullptr;
    // Free areas have numbers in the list too, so a number in range is not enough.
    if (!entry || !entry->IsUsed()) {
        WriteMessage(kPartitionNotFound, static_cast<int>(number));
        return 1;
    }
    TDriveInfo* drive = entry->GetDrive();
    if (!Confirm(drive ? drive->GetDrive() : 0, number, disc.GetDiscNumber(), entry->GetSizeMb()))
        return 1;
    if (drive)
        RemoveDrive(static_cast<uint32_t>(drive->GetDrive()));
    list.RemovePartition(static_cast<int>(number));
    return 0;
}

int TRemovePartitionCommand::Execute(char* text)
{
    // Cleared on each run, so that a /Y from an earlier run of this object cannot suppress the
    // question.
    m_yes = 0;
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() != 2) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    int64_t number = 0;
    int64_t partition = 0;
    if (!ReadNumberArgument(*this, GetFirstArgument(), number) ||
        !ReadNumberArgument(*this, GetFirstArgument()->GetNext(), partition))
        return 1;
    std::unique_ptr<TDisc> disc = FindHardDisc(number);
    if (!disc)
        return 1;
    // Both removers return 1 for an unknown number or a refusal, else 0; a disc failure turns that
    // 0 into 1.
    int result = disc->IsGpt() ? RemoveGpt(*disc, partition) : RemoveMbr(*disc, partition);
    return ReportDiscFailure(*this, *disc, number) ? 1 : result;
}
