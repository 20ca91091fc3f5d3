#pragma once
#include <cstdint>

class TDisc;

// The parameter block that every boot sector the system writes carries at
// offset 11: the layout of the FAT extended BIOS parameter block with the
// FAT fields 0 and the file-system type "VORN    " at offset 54. The
// kernel's FAT writer lays a file system out behind it where one is wanted.
struct TBootBlock {
    uint16_t bytesPerSector = 512;
    uint8_t bootOption = 0; // the sectors-per-cluster field: 1 = the normal boot is the default
    uint16_t reservedSectors = 0;
    uint16_t totalSectors16 = 0;
    uint8_t media = 0xF0;
    uint16_t sectorsPerTrack = 0;
    uint16_t heads = 0;
    uint32_t hiddenSectors = 0;
    uint32_t totalSectors32 = 0;
    uint8_t driveNumber = 0;

    // The block as each writer fills it; `loaderSectors` are the sectors of
    // the loader written behind the boot sector.
    static TBootBlock ForFloppy(uint32_t loaderSectors);
    static TBootBlock ForMbrDisc(const TDisc& disc, uint32_t loaderSectors, bool normalBoot, bool cleared);
    static TBootBlock ForGptDisc(const TDisc& disc);
    // The first sector of a partition of `sectorCount` sectors (the block
    // gives one sector less).
    static TBootBlock ForPartition(const TDisc& disc, uint64_t sectorCount);

    // Writes the 51 bytes of the block to offset 11 of `sector`.
    void Put(uint8_t* sector) const;
};

// Clamps a sector count to a 32-bit field.
uint32_t ClampTo32(uint64_t count);

// A boot sector: the boot code (at most 510 bytes of it) at offset 0 of a
// zeroed sector, the block over its bytes 11 to 61, and 0x55 0xAA at 510.
void BuildBootSector(uint8_t* sector, const uint8_t* bootCode, int codeLength, const TBootBlock& block);

// 0x55 0xAA at offset 510, the signature of boot sectors and table sectors.
void PutSignature(uint8_t* sector);
