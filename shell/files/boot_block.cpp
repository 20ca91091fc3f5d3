/*
 * Builds boot sectors in memory: a static function fills a TBootBlock for the kind of medium, and
 * BuildBootSector puts boot code, block and signature together in one sector. The hard-disc
 * variants start from ForDisc, which takes the geometry from the disc, and then set their own
 * counts. The order in BuildBootSector matters, because the block replaces bytes that the boot
 * code has just filled.
 */
#include "shell/files/boot_block.h"

#include "shell/files/disc.h"
#include "kernel/little_endian.h"

#include <algorithm>
#include <cstring>

namespace {

// The block follows the 3-byte jump and the 8-byte OEM name and ends before byte 11 + 51 = 62.
constexpr size_t kBlockOffset = 11;
constexpr size_t kBlockSize = 51;
constexpr size_t kSignatureOffset = 510;
constexpr uint8_t kDiscDrive = 0x80;
constexpr uint16_t kFloppySectors = 2880;

// The fields every hard-disc writer takes from the disc.
TBootBlock ForDisc(const TDisc& disc, uint8_t media)
{
    TBootBlock block;
    block.bytesPerSector = static_cast<uint16_t>(disc.GetBytesPerSector());
    block.media = media;
    block.sectorsPerTrack = static_cast<uint16_t>(disc.GetSectorsPerTrack());
    block.heads = static_cast<uint16_t>(disc.GetHeads());
    // The BIOS numbers hard discs from 0x80, so disc 1 becomes 0x81.
    block.driveNumber = static_cast<uint8_t>(kDiscDrive + disc.GetDiscNumber());
    return block;
}

} // namespace

uint32_t ClampTo32(uint64_t count)
{
    // Larger counts stay at 0xFFFFFFFF; a plain cast would wrap 2^32 sectors to 0.
    return static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFFFFFF));
}

TBootBlock TBootBlock::ForFloppy(uint32_t loaderSectors)
{
    TBootBlock block;
    // The boot sector is counted with the loader: 16 loader sectors give 17.
    block.reservedSectors = static_cast<uint16_t>(loaderSectors + 1);
    // 2880 sectors are 80 tracks of 18 sectors on 2 heads, few enough for the 16-bit field.
    block.totalSectors16 = kFloppySectors;
    block.sectorsPerTrack = 18;
    block.heads = 2;
    block.hiddenSectors = loaderSectors + 1;
    block.totalSectors32 = kFloppySectors;
    return block;
}

TBootBlock TBootBlock::ForMbrDisc(const TDisc& disc, uint32_t loaderSectors, bool normalBoot, bool cleared)
{
    TBootBlock block = ForDisc(disc, cleared ? 0xF1 : 0xF0);
    block.bootOption = normalBoot ? 1 : 0;
    block.reservedSectors = static_cast<uint16_t>(loaderSectors);
    block.hiddenSectors = loaderSectors;
    block.totalSectors32 = ClampTo32(disc.GetSectorCount());
    return block;
}

TBootBlock TBootBlock::ForGptDisc(const TDisc& disc)
{
    TBootBlock block = ForDisc(disc, 0xF1);
    block.totalSectors32 = ClampTo32(disc.GetSectorCount());
    return block;
}

TBootBlock TBootBlock::ForPartition(const TDisc& disc, uint64_t sectorCount)
{
    TBootBlock block = ForDisc(disc, 0xF8);
    // sectorCount must be at least 1, since 0 - 1 would wrap and be clamped to 0xFFFFFFFF.
    block.totalSectors32 = ClampTo32(sectorCount - 1);
    return block;
}

void TBootBlock::Put(uint8_t* sector) const
{
    uint8_t* at = sector + kBlockOffset;
    // Boot code may already lie here, and the fields not written below have to read as 0.
    std::memset(at, 0, kBlockSize);
    WriteLe16(at, bytesPerSector);
    // Positions count from offset 11 of the sector: at[2] is byte 13, and at + 43 is byte 54.
    at[2] = bootOption;
    WriteLe16(at + 3, reservedSectors);
    WriteLe16(at + 8, totalSectors16);
    at[10] = media;
    WriteLe16(at + 13, sectorsPerTrack);
    WriteLe16(at + 15, heads);
    WriteLe32(at + 17, hiddenSectors);
    WriteLe32(at + 21, totalSectors32);
    at[25] = driveNumber;
    std::memcpy(at + 43, "VORN    ", 8);
}

void PutSignature(uint8_t* sector)
{
    sector[kSignatureOffset] = 0x55;
    sector[kSignatureOffset + 1] = 0xAA;
}

void BuildBootSector(uint8_t* sector, const uint8_t* bootCode, int codeLength, const TBootBlock& block)
{
    // The last two bytes are left to PutSignature, so all 512 are defined afterwards, even without
    // boot code.
    std::memset(sector, 0, kSignatureOffset);
    if (bootCode && codeLength > 0)
        std::memcpy(sector, bootCode, std::min<size_t>(static_cast<size_t>(codeLength), kSignatureOffset));
    block.Put(sector);
    PutSignature(sector);
}
