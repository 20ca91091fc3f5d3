#pragma once
#include <cstdint>

// Lays out a FAT file system of type `type` ("FAT12", "FAT16" or "FAT32") on
// `count` sectors of disc `disc` from sector `first`. The boot sector already
// written there keeps its jump and OEM name, its boot code after the
// parameter block, its hidden sectors, geometry, media, drive number and
// file-system type name (the system's label of a partition), and
// the reserved sectors it counts (at least itself) stay as written; a smaller
// total that it gives bounds the file system. Only what the file system needs
// is written (the FATs, the root directory, for FAT32 the FSInfo and backup
// boot sectors, then the boot sector's parameter block); the data area is
// left as it is. Fails (EINVAL) for another type or a size that no cluster
// size fits to the type.
bool FormatFileSystem(uint32_t disc, uint32_t first, uint32_t count, const char* type);
