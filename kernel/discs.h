#pragma once
#include <cstdint>

// Discs: hard discs 0 to 15 are raw image files named by the machine file
// (`disc.N`), floppy units 0 and 1 the images named by `floppy.N`. Sectors
// are 512 bytes; the geometry comes from `disc.N.heads` and
// `disc.N.sectors_per_track` (`floppy.N.` likewise), else 255 heads of 63
// sectors (hard discs) or 2 heads of 18 sectors (floppies). Reads and writes
// past the end of an image fail; images never grow.

// Size and BIOS geometry of the disc.
bool GetDiscSize64(uint32_t disc, uint16_t& bytesPerSector, uint64_t& sectorCount, uint16_t& sectorsPerTrack,
                   uint16_t& heads);
// The older size service: no geometry, and a count that needs more than 32
// bits reads 0xFFFFFFFF.
bool GetDiscSize(uint32_t disc, uint16_t& bytesPerSector, uint32_t& sectorCount);
// `bytes` (a multiple of 512) from sector `first` on; every sector must lie
// inside the disc.
bool ReadDiscSectors(uint32_t disc, uint64_t first, void* buffer, uint32_t bytes);
bool WriteDiscSectors(uint32_t disc, uint64_t first, const void* buffer, uint32_t bytes);
// Bytes of the disc held in the cache and locked there: images are written
// through, so both are 0.
bool GetDiscCachedBytes(uint32_t disc, uint64_t& bytes);
bool GetDiscLockedBytes(uint32_t disc, uint64_t& bytes);
// Succeeds once the disc can be read: at once for an image that exists.
bool IsDiscReady(uint32_t disc);
// Readies the disc for writes of boot sectors; fails for a disc that
// cannot be written.
bool PrepareDiscWrite(uint32_t disc);
// The disc's name (its image's file name), NUL-terminated.
bool GetDiscName(uint32_t disc, char* buffer, uint32_t size);
// The disc number of floppy unit 0 or 1.
bool GetFloppyDisc(uint32_t unit, uint32_t& disc);
// Sets the BIOS geometry of a floppy (512-byte sectors, 1 to 63 sectors per
// track, 1 to 255 heads); the image's size stays its sector count.
bool SetFloppyGeometry(uint32_t disc, uint16_t bytesPerSector, uint32_t sectorCount, uint16_t sectorsPerTrack,
                       uint16_t heads);
// Makes the kernel take up the disc's partitions again. Hosted drives are
// host folders, so no drive follows a partition and nothing changes.
bool SyncDiscPartitions(uint32_t disc);
