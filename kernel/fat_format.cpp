#include "kernel/fat_format.h"

#include "kernel/disc_images.h"
#include "kernel/service_call.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

namespace {

constexpr uint32_t kFatCount = 2;
constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kMaxSectorsPerCluster = 128;
constexpr uint32_t kMaxSizeRounds = 64;
constexpr uint32_t kFloppyLimit = 5760; // up to 2.88 MB: 224 root entries

using Sector = std::array<uint8_t, kSectorSize>;

struct ClusterStep {
    uint32_t upTo; // file systems of at most this many sectors
    uint32_t sectorsPerCluster;
};
constexpr ClusterStep kFat12Steps[] = {{0xFFFFFFFF, 1}};
constexpr ClusterStep kFat16Steps[] = {{32680, 2},    {262144, 4},   {524288, 8},     {1048576, 16},
                                       {2097152, 32}, {4194304, 64}, {0xFFFFFFFF, 128}};
constexpr ClusterStep kFat32Steps[] = {
    {532480, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}, {0xFFFFFFFF, 64}};

struct FatType {
    std::string_view name;
    int bits;
    uint32_t minClusters;
    uint32_t maxClusters;
    std::span<const ClusterStep> steps; // the usual cluster size by file-system size
};
const FatType kTypes[] = {
    {"FAT12", 12, 1, 4084, kFat12Steps},
    {"FAT16", 16, 4085, 65524, kFat16Steps},
    {"FAT32", 32, 65525, 0x0FFFFFF5, kFat32Steps},
};

struct Layout {
    const FatType* type = nullptr;
    uint32_t total = 0;
    uint32_t reserved = 0;
    uint32_t rootEntries = 0;
    uint32_t rootSectors = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t fatSectors = 0;
    uint32_t clusters = 0;
    uint32_t fsInfo = 0;     // FAT32 only
    uint32_t backupBoot = 0; // FAT32 only

    bool IsFat32() const { return type->bits == 32; }
    uint32_t FirstFat() const { return reserved; }
    uint32_t DataStart() const { return reserved + kFatCount * fatSectors + rootSectors; }
};

uint16_t Get16(const Sector& s, size_t at) { return static_cast<uint16_t>(s[at] | s[at + 1] << 8); }
uint32_t Get32(const Sector& s, size_t at) { return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16; }

void Put16(Sector& s, size_t at, uint32_t value)
{
    s[at] = static_cast<uint8_t>(value);
    s[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(Sector& s, size_t at, uint32_t value)
{
    Put16(s, at, value);
    Put16(s, at + 2, value >> 16);
}

void PutText(Sector& s, size_t at, std::string_view text) { std::memcpy(s.data() + at, text.data(), text.size()); }

const FatType* FindType(const char* name)
{
    for (const FatType& type : kTypes)
        if (name && type.name == name)
            return &type;
    return nullptr;
}

uint64_t FatBytes(int bits, uint64_t entries)
{
    return bits == 12 ? (entries * 3 + 1) / 2 : entries * static_cast<uint64_t>(bits / 8);
}

// Sizes the FATs for the cluster size in `layout`: the smallest FAT that
// holds an entry for every cluster left beside it. False when no data area
// is left.
bool SizeFats(Layout& layout)
{
    uint64_t fat = 1;
    for (uint32_t round = 0; round < kMaxSizeRounds; ++round) {
        uint64_t used = static_cast<uint64_t>(layout.reserved) + layout.rootSectors + kFatCount * fat;
        if (used >= layout.total)
            return false;
        uint64_t clusters = (layout.total - used) / layout.sectorsPerCluster;
        uint64_t needed = (FatBytes(layout.type->bits, clusters + 2) + kSectorSize - 1) / kSectorSize;
        if (needed <= fat) {
            layout.fatSectors = static_cast<uint32_t>(fat);
            layout.clusters = static_cast<uint32_t>(clusters);
            return true;
        }
        fat = needed;
    }
    return false;
}

// The layout of a file system of `total` sectors whose first `kept` sectors
// stay as they are; false (EINVAL) when no cluster size gives a cluster count
// that the type allows.
bool PlanLayout(const FatType& type, uint32_t total, uint32_t kept, Layout& layout)
{
    layout.type = &type;
    layout.total = total;
    if (type.bits == 32) {
        layout.fsInfo = kept;
        layout.backupBoot = kept + 1 > 6 ? kept + 1 : 6;
        layout.reserved = layout.backupBoot + 2 > 32 ? layout.backupBoot + 2 : 32;
    } else {
        layout.reserved = kept;
        layout.rootEntries = total <= kFloppyLimit ? 224 : 512;
        layout.rootSectors = layout.rootEntries * kEntrySize / kSectorSize;
    }
    for (const ClusterStep& step : type.steps) {
        if (total <= step.upTo) {
            layout.sectorsPerCluster = step.sectorsPerCluster;
            break;
        }
    }
    // From the usual cluster size, larger clusters while there are too many,
    // smaller ones while there are too few.
    int direction = 0;
    while (layout.sectorsPerCluster >= 1 && layout.sectorsPerCluster <= kMaxSectorsPerCluster) {
        bool sized = SizeFats(layout);
        if (sized && layout.clusters >= type.minClusters && layout.clusters <= type.maxClusters)
            return true;
        int wanted = sized && layout.clusters > type.maxClusters ? 1 : -1;
        if (direction == -wanted)
            break; // between two cluster sizes, neither fits
        direction = wanted;
        layout.sectorsPerCluster = wanted > 0 ? layout.sectorsPerCluster * 2 : layout.sectorsPerCluster / 2;
    }
    return HostFailure(EINVAL);
}

uint32_t VolumeSerial()
{
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(now.tv_nsec);
}

// The parameter block of the layout over the boot sector as it was written.
void FillBootSector(const Layout& layout, Sector& boot)
{
    uint8_t media = boot[21];
    if (media != 0xF0 && media < 0xF8)
        media = 0xF8;
    uint8_t drive = boot[36];
    bool small = !layout.IsFat32() && layout.total < 0x10000;
    Put16(boot, 11, kSectorSize);
    boot[13] = static_cast<uint8_t>(layout.sectorsPerCluster);
    Put16(boot, 14, layout.reserved);
    boot[16] = kFatCount;
    Put16(boot, 17, layout.rootEntries);
    Put16(boot, 19, small ? layout.total : 0);
    boot[21] = media;
    Put16(boot, 22, layout.IsFat32() ? 0 : layout.fatSectors);
    Put32(boot, 32, small ? 0 : layout.total);
    size_t extended = 36;
    if (layout.IsFat32()) {
        Put32(boot, 36, layout.fatSectors);
        Put32(boot, 40, 0); // active FAT flags and version
        Put32(boot, 44, 2); // root directory cluster
        Put16(boot, 48, layout.fsInfo);
        Put16(boot, 50, layout.backupBoot);
        extended = 64;
    }
    boot[extended] = drive;
    boot[extended + 1] = 0;
    boot[extended + 2] = 0x29;
    Put32(boot, extended + 3, VolumeSerial());
    PutText(boot, extended + 7, "NO NAME    ");
    // The system reads a partition's label from offset 54, where it wrote
    // its own type name: that stays (for FAT32 in bytes no field uses); a
    // field left empty gets the usual name.
    if (layout.IsFat32())
        PutText(boot, 82, "FAT32   ");
    else if (std::all_of(boot.begin() + 54, boot.begin() + 62, [](uint8_t b) { return b == 0; }))
        PutText(boot, 54, layout.type->bits == 16 ? "FAT16   " : "FAT12   ");
    boot[510] = 0x55;
    boot[511] = 0xAA;
}

// The first sector of a FAT: the media entry, the end mark of cluster 1 and,
// for FAT32, the end of the root directory's one cluster.
Sector FirstFatSector(const Layout& layout, uint8_t media)
{
    Sector s{};
    switch (layout.type->bits) {
    case 12:
        s = {media, 0xFF, 0xFF};
        break;
    case 16:
        s = {media, 0xFF, 0xFF, 0xFF};
        break;
    default:
        Put32(s, 0, 0x0FFFFF00u | media);
        Put32(s, 4, 0x0FFFFFFF);
        Put32(s, 8, 0x0FFFFFFF);
    }
    return s;
}

Sector FsInfoSector(const Layout& layout)
{
    Sector s{};
    Put32(s, 0, 0x41615252);
    Put32(s, 484, 0x61417272);
    Put32(s, 488, layout.clusters - 1); // all free but the root directory's cluster
    Put32(s, 492, 3);
    Put32(s, 508, 0xAA550000);
    return s;
}

bool WriteFileSystem(const DiscImage& image, uint64_t first, const Layout& layout, Sector& boot)
{
    FillBootSector(layout, boot);
    // The FATs and the root directory (for FAT32 its first cluster) lie
    // together behind the reserved sectors.
    uint32_t rootSectors = layout.IsFat32() ? layout.sectorsPerCluster : layout.rootSectors;
    if (!image.Zero(first + layout.FirstFat(), kFatCount * static_cast<uint64_t>(layout.fatSectors) + rootSectors))
        return false;
    Sector fat = FirstFatSector(layout, boot[21]);
    for (uint32_t copy = 0; copy < kFatCount; ++copy)
        if (!image.Write(first + layout.FirstFat() + copy * static_cast<uint64_t>(layout.fatSectors), fat.data(), kSectorSize))
            return false;
    if (layout.IsFat32()) {
        Sector info = FsInfoSector(layout);
        if (!image.Write(first + layout.fsInfo, info.data(), kSectorSize) ||
            !image.Write(first + layout.backupBoot, boot.data(), kSectorSize) ||
            !image.Write(first + layout.backupBoot + 1, info.data(), kSectorSize))
            return false;
    }
    return image.Write(first, boot.data(), kSectorSize);
}

} // namespace

bool FormatFileSystem(uint32_t disc, uint32_t first, uint32_t count, const char* type)
{
    if (ServiceFails(Gate::FormatFileSystem))
        return false;
    const FatType* fatType = FindType(type);
    if (!fatType || count == 0)
        return HostFailure(EINVAL);
    auto image = FindDiscImage(disc);
    Sector boot{};
    if (!image || !image->Read(first, boot.data(), kSectorSize))
        return HostFailure();
    uint32_t written = Get16(boot, 19) ? Get16(boot, 19) : Get32(boot, 32);
    uint32_t total = written != 0 && written < count ? written : count;
    uint32_t kept = Get16(boot, 14) ? Get16(boot, 14) : 1;
    Layout layout;
    if (kept >= total || !PlanLayout(*fatType, total, kept, layout))
        return HostFailure(EINVAL);
    uint64_t size = 0;
    if (!image->GetSectorCount(size))
        return HostFailure();
    if (first + static_cast<uint64_t>(total) > size)
        return HostFailure(ENXIO);
    return WriteFileSystem(*image, first, layout, boot) || HostFailure();
}
