/*
 * Loads the built-in boot images into buffers and recognises sectors that were made from them.
 */
#include "shell/files/boot_images.h"

#include "kernel/runtime_resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSector = 512;
constexpr int kCodeStart = 62;
constexpr int kCodeEnd = 446;

} // namespace

TBootLoader::TBootLoader(uint32_t image) : m_buffer(kBufferSize, 0)
{
    m_length = LoadBinaryResource(0, image, m_buffer.data(), kBufferSize);
}

uint32_t TBootLoader::GetWrittenSectors() const
{
    // A length of 1000 gives 2 sectors and 1024 gives 3; a full 8192 would give 17 and is held to
    // 16.
    return std::min<uint32_t>(static_cast<uint32_t>(m_length / kSector + 1), kBufferSize / kSector);
}

int LoadBootCode(uint32_t image, uint8_t* sector, int max)
{
    return LoadBinaryResource(0, image, sector, std::min(max, kSector));
}

bool IsSystemBootSector(const uint8_t* sector)
{
    // The jump 0xEB 0x3C goes to 2 + 60 = 62, which is kCodeStart.
    if (std::memcmp(sector, "\xEB\x3C\x90Vorn    ", 11) != 0)
        return false;
    for (uint32_t image : {kBootSectorImage, kGptBootSectorImage}) {
        uint8_t own[kSector] = {};
        // An image that does not fill the sector never matches. Only bytes 62 to 445 are compared,
        // because the parameter block before them and the partition table from 446 differ between
        // discs.
        if (LoadBootCode(image, own, kSector) == kSector &&
            std::memcmp(sector + kCodeStart, own + kCodeStart, kCodeEnd - kCodeStart) == 0)
            return true;
    }
    return false;
}
