/*
 * Gives access to one physical disc through the kernel's calls and converts between sector numbers
 * and CHS. The constructors fill in size and geometry through Init, which also decides whether the
 * disc is valid. Read and Write share Transfer, which turns down an invalid disc and keeps the
 * first failure for a later report. The drive searches compare what the kernel says of each drive
 * with this disc's number and a start sector.
 */
#include "shell/files/disc.h"

#include "kernel/disc_drives.h"
#include "kernel/discs.h"
#include "kernel/fat_format.h"
#include "kernel/service.h"
#include "kernel/time.h"

#include <cstring>

namespace {

constexpr int kDriveCount = 25;
constexpr int kReadyTries = 40;
constexpr uint32_t kReadyPause = 250;
constexpr uint32_t kFloppyDiscFlag = 0x80000000;
constexpr size_t kGptTypeOffset = 450;
constexpr uint8_t kGptProtectiveType = 0xEE;

} // namespace

// Takes out whole cylinders, then whole tracks; sectors count from 1, hence the 1 added to the
// rest. With 63 sectors and 255 heads, sector 2048 becomes cylinder 0, head 32, sector 33, which
// ChsToLba turns back into 2048.
void LbaToChs(uint64_t lba, uint32_t sectorsPerTrack, uint32_t heads, uint8_t* chs)
{
    if (sectorsPerTrack == 0 || heads == 0) {
        chs[0] = chs[1] = chs[2] = 0xFF; // no geometry: beyond the reach of CHS
        return;
    }
    uint64_t cylinder = lba / sectorsPerTrack / heads;
    uint32_t head;
    uint32_t sector;
    if (cylinder >= 1024) {
        cylinder = 1023;
        head = heads - 1;
        sector = sectorsPerTrack;
    } else {
        uint64_t rest = lba - cylinder * sectorsPerTrack * heads;
        head = static_cast<uint32_t>(rest / sectorsPerTrack);
        sector = static_cast<uint32_t>(rest - static_cast<uint64_t>(head) * sectorsPerTrack + 1);
    }
    chs[0] = static_cast<uint8_t>(head);
    // The shift by 2 brings cylinder bits 8-9 to bits 6-7: cylinder 300 gives 0x40 here and 44 in
    // chs[2].
    chs[1] = static_cast<uint8_t>(sector | ((cylinder >> 2) & 0xC0));
    chs[2] = static_cast<uint8_t>(cylinder);
}

uint32_t ChsToLba(const uint8_t* chs, uint32_t sectorsPerTrack, uint32_t heads)
{
    uint32_t head = chs[0];
    uint32_t sector = chs[1] & 0x3F;
    // The reverse of the packing in LbaToChs: 0x40 * 4 is 256, and 44 added makes cylinder 300.
    uint32_t cylinder = chs[2] + (chs[1] & 0xC0) * 4u;
    // LbaToChs stores cylinder 1023 for everything out of reach as well, so the value does not
    // identify one sector.
    if (cylinder == 1023 || sector == 0 || sectorsPerTrack == 0 || heads == 0 || sectorsPerTrack == kUnknownGeometry ||
        heads == kUnknownGeometry)
        return 0;
    return (cylinder * heads + head) * sectorsPerTrack + sector - 1;
}

TDisc::TDisc(int disc)
{
    Init(disc);
}

TDisc::TDisc(int floppyUnit, uint32_t bytesPerSector, uint32_t sectorCount, uint32_t sectorsPerTrack, uint32_t heads)
{
    uint32_t disc = 0;
    // Returning here leaves m_valid at 0, so later reads and writes fail without a kernel call.
    if (floppyUnit < 0 || !GetFloppyDisc(static_cast<uint32_t>(floppyUnit), disc) || (disc & kFloppyDiscFlag))
        return;
    // Must come before Init, which asks the kernel for the size and geometry.
    SetFloppyGeometry(disc, static_cast<uint16_t>(bytesPerSector), sectorCount, static_cast<uint16_t>(sectorsPerTrack),
                      static_cast<uint16_t>(heads));
    Init(static_cast<int>(disc));
}

void TDisc::Init(int disc)
{
    m_disc = disc;
    uint16_t bytesPerSector = 0;
    uint16_t sectorsPerTrack = 0;
    uint16_t heads = 0;
    uint64_t count = 0;
    bool ok = disc >= 0 && GetDiscSize64(static_cast<uint32_t>(disc), bytesPerSector, count, sectorsPerTrack, heads);
    if (!ok && disc >= 0) {
        // The older service gives no geometry.
        uint32_t count32 = 0;
        ok = GetDiscSize(static_cast<uint32_t>(disc), bytesPerSector, count32);
        count = count32;
        sectorsPerTrack = kUnknownGeometry;
        heads = kUnknownGeometry;
    }
    // A sector size of 0 counts as a failure too; the size and geometry fields then keep their
    // zeros.
    m_valid = ok && bytesPerSector != 0 ? 1 : 0;
    if (!m_valid)
        return;
    m_bytesPerSector = bytesPerSector;
    m_sectorCount = count;
    // The CHS conversion divides by both, so a geometry of 0 counts as unknown.
    m_sectorsPerTrack = sectorsPerTrack ? sectorsPerTrack : kUnknownGeometry;
    m_heads = heads ? heads : kUnknownGeometry;
}

int TDisc::IsGpt()
{
    uint8_t sector[512];
    // Offset 450 is the type byte of the first MBR partition entry (446 + 4). A failed read gives
    // 0 and can become the disc's kept failure.
    return m_valid && Read(sector, 0, sizeof sector) && sector[kGptTypeOffset] == kGptProtectiveType ? 1 : 0;
}

int TDisc::Transfer(bool write, void* buffer, uint64_t sector, uint32_t bytes)
{
    bool ok = m_valid && (write ? WriteDiscSectors(static_cast<uint32_t>(m_disc), sector, buffer, bytes)
                                : ReadDiscSectors(static_cast<uint32_t>(m_disc), sector, buffer, bytes));
    if (ok)
        return 1;
    // A caller that ignores the result finds zeros instead of old bytes, on an invalid disc too.
    if (!write)
        std::memset(buffer, 0, bytes);
    // Later failures do not replace the first, and a later success does not clear it.
    if (!m_failed) {
        m_failed = true;
        m_failedWrite = write;
        m_failedSector = sector;
        m_failureReason = m_valid ? LastHostError() : "";
    }
    return 0;
}

int TDisc::Read(void* buffer, uint64_t sector, uint32_t bytes)
{
    return Transfer(false, buffer, sector, bytes);
}

int TDisc::Write(const void* buffer, uint64_t sector, uint32_t bytes)
{
    return Transfer(true, const_cast<void*>(buffer), sector, bytes);
}

uint64_t TDisc::GetCachedBytes() const
{
    uint64_t bytes = 0;
    return GetDiscCachedBytes(static_cast<uint32_t>(m_disc), bytes) ? bytes : 0;
}

uint64_t TDisc::GetLockedBytes() const
{
    uint64_t bytes = 0;
    return GetDiscLockedBytes(static_cast<uint32_t>(m_disc), bytes) ? bytes : 0;
}

int TDisc::WaitReady() const
{
    // 40 tries with a pause of 250 ms after each add up to 10 seconds of sleep.
    for (int tries = 0; tries < kReadyTries; ++tries) {
        if (IsDiscReady(static_cast<uint32_t>(m_disc)))
            return 1;
        SleepMilliseconds(kReadyPause);
    }
    return 0;
}

void TDisc::PrepareWrite() const
{
    PrepareDiscWrite(static_cast<uint32_t>(m_disc));
}

int TDisc::FormatFat12(uint32_t sectorCount) const
{
    return FormatFileSystem(static_cast<uint32_t>(m_disc), 0, sectorCount, "FAT12") ? 1 : 0;
}

int TDisc::FindDrive(uint32_t start) const
{
    for (int drive = 0; drive < kDriveCount; ++drive) {
        uint32_t disc = 0;
        uint64_t first = 0;
        // A drive that the kernel places on this disc is judged by its start sector alone; only
        // the other drives are looked up by partition.
        if (GetDriveDisc(static_cast<uint32_t>(drive), disc) && static_cast<int>(disc) == m_disc) {
            if (GetDriveStartSector(static_cast<uint32_t>(drive), first) && first == start)
                return drive;
            continue;
        }
        uint32_t partitionDisc = 0, partitionStart = 0, count = 0;
        if (GetDrivePartition(static_cast<uint32_t>(drive), partitionDisc, partitionStart, count) &&
            static_cast<int>(partitionDisc) == m_disc && partitionStart == start)
            return drive;
    }
    return 0;
}

// Searches by start sector only, without the partition lookup of FindDrive, whose start has just
// 32 bits.
int TDisc::FindDrive64(uint64_t start) const
{
    for (int drive = 0; drive < kDriveCount; ++drive) {
        uint32_t disc = 0;
        uint64_t first = 0;
        if (GetDriveDisc(static_cast<uint32_t>(drive), disc) && static_cast<int>(disc) == m_disc &&
            GetDriveStartSector(static_cast<uint32_t>(drive), first) && first == start)
            return drive;
    }
    return 0;
}

void TDisc::LbaToChs(uint64_t sector, uint8_t* chs) const
{
    ::LbaToChs(sector, m_sectorsPerTrack, m_heads, chs);
}
