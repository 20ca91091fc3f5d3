#pragma once
#include <cstdint>
#include <vector>

class TDisc;

// The boot images built into the shell: raw data resources 100 to 104.
constexpr uint32_t kBootSectorImage = 100;    // floppies, MBR discs, new partitions
constexpr uint32_t kMbrLoaderImage = 101;     // written from sector 1 of MBR discs
constexpr uint32_t kFloppyLoaderImage = 102;  // written from sector 1 of floppies
constexpr uint32_t kGptBootSectorImage = 103; // the protective MBR of GPT discs
constexpr uint32_t kGptLoaderImage = 104;     // written to sectors 34 to 49 of GPT discs

// A boot loader in the 8192-byte buffer it is written from (16 sectors, the
// part the image does not fill zeroed).
struct TBootLoader {
    static constexpr int kBufferSize = 8192;

    explicit TBootLoader(uint32_t image);

    // The sectors the image takes: (length - 1) / 512 + 1.
    uint32_t GetSectors() const { return static_cast<uint32_t>((m_length - 1) / 512 + 1); }
    int GetLength() const { return m_length; }
    // Sector `index` of the buffer (512 bytes).
    const uint8_t* GetSector(uint32_t index) const { return m_buffer.data() + 512 * index; }
    // The sectors written from sector 1: one for every 512 bytes begun and,
    // for a length that is a multiple of 512, one sector of zeros more; at
    // most the whole buffer.
    uint32_t GetWrittenSectors() const;

private:
    std::vector<uint8_t> m_buffer;
    int m_length;
};

// The first `max` bytes of a boot-sector image into `sector` (512 bytes,
// the rest untouched); the number of bytes loaded.
int LoadBootCode(uint32_t image, uint8_t* sector, int max);

// True when `sector` holds one of the system's own boot sectors: their jump
// and OEM name, and the boot code of image 100 or 103.
bool IsSystemBootSector(const uint8_t* sector);
