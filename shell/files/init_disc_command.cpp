/*
 * Makes a hard disc bootable in one of several ways, picked by options that Execute resets, scans
 * and then tests in turn. SetBootDisc patches one byte of sector 0, MakeMbrDisc and MakeGptDisc
 * write a loader and then the boot sector, and MakeUefiDisc writes a GPT without a loader. Execute
 * owns the TDisc they work on. Writes are not checked one by one; ReportDiscFailure is asked about
 * the disc at the end and settles the result, 0 or 1.
 */
#include "shell/files/init_disc_command.h"

#include "shell/files/boot_block.h"
#include "shell/files/boot_images.h"
#include "shell/files/disc.h"
#include "shell/files/disc_command_support.h"
#include "shell/files/gpt_disc_partition.h"
#include "shell/files/ide_disc_partition.h"
#include "shell/files/ide_partition.h"
#include "kernel/little_endian.h"

#include <cstring>

namespace {

constexpr int kSector = 512;
constexpr int kBootCodeLength = 446;
constexpr size_t kDriveNumberOffset = 36;
constexpr uint8_t kDiscDrive = 0x80;
constexpr uint32_t kGptLoaderSectors = 16;
constexpr uint64_t kGptLoaderFirst = 34;

// The protective entry of a GPT disc in slot 0 of sector 0; `uefi` gives the
// CHS fields of the /U form.
void PutProtectiveEntry(uint8_t* sector, const TDisc& disc, bool uefi)
{
    uint8_t* entry = sector + kMbrEntryOffset;
    // All four entries are cleared, so the table the sector held is gone; the two signature bytes
    // behind them stay.
    std::memset(entry, 0, kMbrEntrySize * kMbrSlots);
    const uint8_t first[3] = {0, static_cast<uint8_t>(uefi ? 2 : 0), 0};
    const uint8_t last[3] = {static_cast<uint8_t>(uefi ? 0xFF : 0), static_cast<uint8_t>(uefi ? 0xFF : 0),
                             static_cast<uint8_t>(uefi ? 0xFF : 0)};
    std::memcpy(entry + 1, first, 3);
    entry[4] = 0xEE;
    std::memcpy(entry + 5, last, 3);
    WriteLe32(entry + 8, 1);
    // Sector 0 is left out, so a disc of 1000 sectors gets a count of 999 from sector 1 on. The
    // clamp is there because the field has only 32 bits.
    WriteLe32(entry + 12, ClampTo32(disc.GetSectorCount() - 1));
}

} // namespace

int TInitHdCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value,
                          {{'D', &m_bootDisc}, {'G', &m_gpt}, {'I', &m_clear}, {'R', &m_normalBoot}, {'U', &m_uefi}});
}

int TInitHdCommand::SetBootDisc(TDisc& disc, int64_t shown, int64_t newDisc)
{
    uint8_t sector[kSector];
    if (!disc.Read(sector, 0, sizeof sector)) {
        ReportDiscFailure(*this, disc, shown);
        return 1;
    }
    // Another system's boot sector has something else at that offset.
    if (!IsSystemBootSector(sector)) {
        WriteMessage(kNoSystemBootSector, static_cast<int>(shown));
        return 1;
    }
    // New disc 1, for example, is stored as 0x81.
    sector[kDriveNumberOffset] = static_cast<uint8_t>(kDiscDrive + newDisc);
    disc.Write(sector, 0, sizeof sector);
    return ReportDiscFailure(*this, disc, shown) ? 1 : 0;
}

int TInitHdCommand::MakeMbrDisc(TDisc& disc, int64_t shown)
{
    TBootLoader loader(kMbrLoaderImage);
    // Without /I the partition table stays, so the loader must fit in front of the first
    // partition. With 40 loader sectors a partition at 41 is refused and one at 42 passes; a free
    // area at the front does not matter.
    if (!m_clear) {
        TIdeDiscPartition list(&disc);
        TPartition* first = list.GetEntry(0);
        if (first && first->GetStart() <= loader.GetSectors() + 1 && !first->IsFree()) {
            WriteMessage(kNoRoomForLoader, static_cast<int>(shown));
            return 1;
        }
    }
    disc.PrepareWrite();
    for (uint32_t i = 0; i < loader.GetWrittenSectors(); ++i)
        disc.Write(loader.GetSector(i), i + 1, kSector);
    uint8_t sector[kSector];
    if (disc.Read(sector, 0, sizeof sector)) {
        // Clearing 446 bytes spares the partition table and the signature. Clearing 510 wipes the
        // 64 table bytes as well, and the signature is then set anew.
        std::memset(sector, 0, m_clear ? kSector - 2 : kBootCodeLength);
        if (m_clear)
            PutSignature(sector);
        LoadBootCode(kBootSectorImage, sector, kBootCodeLength);
        // The boot block goes in after the boot code, which could otherwise overwrite its fields.
        TBootBlock::ForMbrDisc(disc, loader.GetSectors(), m_normalBoot, m_clear).Put(sector);
        disc.Write(sector, 0, sizeof sector);
    }
    return ReportDiscFailure(*this, disc, shown) ? 1 : 0;
}

int TInitHdCommand::MakeGptDisc(TDisc& disc, int64_t shown)
{
    if (!TGptDiscPartition::FitsOnDisc(disc, kGptLoaderSectors)) {
        WriteMessage(kDiscTooSmall, static_cast<int>(shown));
        return 1;
    }
    TGptDiscPartition gpt(&disc);
    disc.PrepareWrite();
    TBootLoader loader(kGptLoaderImage);
    // Sixteen sectors from 34 on fill 34 to 49; FitsOnDisc and gpt.Write are given the same count
    // and must stay in step with it.
    for (uint32_t i = 0; i < kGptLoaderSectors; ++i)
        disc.Write(loader.GetSector(i), kGptLoaderFirst + i, kSector);
    uint8_t sector[kSector];
    if (disc.Read(sector, 0, sizeof sector)) {
        std::memset(sector, 0, kSector - 2);
        LoadBootCode(kGptBootSectorImage, sector, kBootCodeLength);
        PutSignature(sector);
        PutProtectiveEntry(sector, disc, false);
        TBootBlock::ForGptDisc(disc).Put(sector);
        disc.Write(sector, 0, sizeof sector);
    }
    gpt.Write(kGptLoaderSectors);
    return ReportDiscFailure(*this, disc, shown) ? 1 : 0;
}

int TInitHdCommand::MakeUefiDisc(TDisc& disc, int64_t shown)
{
    if (!TGptDiscPartition::FitsOnDisc(disc, 0)) {
        WriteMessage(kDiscTooSmall, static_cast<int>(shown));
        return 1;
    }
    TGptDiscPartition gpt(&disc);
    // Sector 0 is built from zeros without a read, so nothing of the old boot code or table
    // remains.
    uint8_t sector[kSector] = {};
    PutSignature(sector);
    PutProtectiveEntry(sector, disc, true);
    disc.Write(sector, 0, sizeof sector);
    gpt.WriteDefault();
    return ReportDiscFailure(*this, disc, shown) ? 1 : 0;
}

int TInitHdCommand::Execute(char* text)
{
    m_normalBoot = m_clear = m_bootDisc = m_gpt = m_uefi = 0;
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    // /I cancels /R, in whatever order they were given.
    if (m_clear)
        m_normalBoot = 0;
    int64_t discNumber = 0;
    int64_t newDisc = 0;
    const char* rest = ReadNumber(text, discNumber);
    // /D takes two numbers: the disc to change and the drive number to store in it.
    if (m_bootDisc && rest && ReadNumber(rest, newDisc)) {
        std::unique_ptr<TDisc> disc = FindHardDisc(discNumber);
        if (!disc) {
            ReportSyntaxError(text);
            return 1;
        }
        return SetBootDisc(*disc, discNumber, newDisc);
    }
    int64_t number = 0;
    std::unique_ptr<TDisc> disc = FindDiscInText(*this, text, number);
    if (!disc)
        return 1;
    // /G is tested first, so it wins when /U is given too.
    if (m_gpt)
        return MakeGptDisc(*disc, number);
    if (m_uefi)
        return MakeUefiDisc(*disc, number);
    return MakeMbrDisc(*disc, number);
}
