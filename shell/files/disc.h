#pragma once
#include <cstdint>

#include "lib/string.h"

// Geometry value of a disc whose BIOS geometry is not known.
constexpr uint32_t kUnknownGeometry = 0xFFFF;

// The three bytes of an MBR CHS field: head; sector (bits 0-5) with cylinder
// bits 8-9 (bits 6-7); cylinder bits 0-7. A sector at or beyond cylinder
// 1024 reads as cylinder 1023, the last head and the last sector of a track.
void LbaToChs(uint64_t lba, uint32_t sectorsPerTrack, uint32_t heads, uint8_t* chs);
// 0 for a CHS that gives no sector: cylinder 1023, sector 0, or an unknown
// or empty geometry.
uint32_t ChsToLba(const uint8_t* chs, uint32_t sectorsPerTrack, uint32_t heads);

// One physical disc by its kernel number: its geometry, sector reads and
// writes, and the drive that maps a partition of it. An invalid disc (no such
// disc) has every field but its number 0. The first failed read or write is
// kept, so that a command can report it.
class TDisc {
public:
    explicit TDisc(int disc);
    // A floppy unit with the geometry given to the kernel.
    TDisc(int floppyUnit, uint32_t bytesPerSector, uint32_t sectorCount, uint32_t sectorsPerTrack, uint32_t heads);

    int IsValid() const { return m_valid; }
    int GetDiscNumber() const { return m_valid ? m_disc : 0; }
    uint32_t GetBytesPerSector() const { return m_bytesPerSector; }
    uint64_t GetSectorCount() const { return m_sectorCount; }
    uint32_t GetSectorsPerTrack() const { return m_sectorsPerTrack; }
    uint32_t GetHeads() const { return m_heads; }
    // 1 when sector 0 holds the protective entry of a GPT disc.
    int IsGpt();

    // 1 on success; a failed read leaves the buffer zeroed.
    int Read(void* buffer, uint64_t sector, uint32_t bytes);
    int Write(const void* buffer, uint64_t sector, uint32_t bytes);
    uint64_t GetCachedBytes() const;
    uint64_t GetLockedBytes() const;
    // Waits until the disc reports ready, at most about ten seconds; 1 when it did.
    int WaitReady() const;
    void PrepareWrite() const;
    int FormatFat12(uint32_t sectorCount) const;
    // The drive that maps the partition starting at that sector; 0 for none.
    int FindDrive(uint32_t start) const;
    int FindDrive64(uint64_t start) const;
    void LbaToChs(uint64_t sector, uint8_t* chs) const;

    // The first failed read or write since the disc was made.
    bool HasFailed() const { return m_failed; }
    bool FailedOnWrite() const { return m_failedWrite; }
    uint64_t GetFailedSector() const { return m_failedSector; }
    const char* GetFailureReason() const { return m_failureReason.GetData(); }

private:
    void Init(int disc);
    int Transfer(bool write, void* buffer, uint64_t sector, uint32_t bytes);

    int m_disc = 0;
    uint32_t m_bytesPerSector = 0;
    uint64_t m_sectorCount = 0;
    uint32_t m_sectorsPerTrack = 0;
    uint32_t m_heads = 0;
    int m_valid = 0;
    bool m_failed = false;
    bool m_failedWrite = false;
    uint64_t m_failedSector = 0;
    TString m_failureReason;
};
