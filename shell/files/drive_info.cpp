/*
 * Answers size and free-space questions about one logical drive in 512-byte units. The constructor
 * tries the 64-bit total first and falls back to the 32-bit form; m_sectorCount above 0 then tells
 * the other methods which form applies. The total is kept, while free space is asked for at each
 * call.
 */
#include "shell/files/drive_info.h"

#include "kernel/disc_drives.h"
#include "kernel/drives.h"

namespace {

constexpr uint32_t kUnit = 512;

// The 32-bit form in 512-byte units, in 64 bits so that nothing overflows.
int64_t InUnits(uint64_t sectors, uint64_t bytesPerSector)
{
    // Large sectors are divided first: 100 sectors of 4096 bytes give 8 * 100 = 800 units. Small
    // ones are multiplied first, since 256 / 512 would be 0: 100 of them give 50.
    return static_cast<int64_t>(bytesPerSector >= kUnit ? bytesPerSector / kUnit * sectors
                                                         : bytesPerSector * sectors / kUnit);
}

} // namespace

TDriveInfo::TDriveInfo(int drive) : m_drive(drive)
{
    uint64_t count = 0;
    m_sectorCount = drive >= 0 && GetDriveTotalSectors(static_cast<uint32_t>(drive), count)
                        ? static_cast<int64_t>(count)
                        : -1;
    // A 64-bit total of 0 is treated like a failed call and leads to the 32-bit form.
    if (m_sectorCount > 0) {
        m_valid = 1;
        return;
    }
    uint32_t freeSectors = 0;
    uint16_t bytesPerSector = 0;
    uint32_t total = 0;
    if (drive >= 0 && GetDriveSpace(static_cast<uint32_t>(drive), freeSectors, bytesPerSector, total) &&
        bytesPerSector != 0) {
        m_valid = 1;
        m_totalSectors = total;
        m_bytesPerSector = bytesPerSector;
    } else {
        m_sectorCount = 0;
    }
}

TDriveInfo* TDriveInfo::Open(int drive)
{
    // The kernel must ready the letter before the constructor asks for the drive's size.
    if (drive < 0 || !PrepareDriveMount(static_cast<uint32_t>(drive)))
        return nullptr;
    return new TDriveInfo(drive);
}

int64_t TDriveInfo::GetFreeSectors() const
{
    if (!m_valid)
        return 0;
    if (m_sectorCount > 0) {
        uint64_t sectors = 0;
        return GetDriveFreeSectors(static_cast<uint32_t>(m_drive), sectors) ? static_cast<int64_t>(sectors) : -1;
    }
    uint32_t freeSectors = 0;
    uint16_t bytesPerSector = 0;
    uint32_t total = 0;
    GetDriveSpace(static_cast<uint32_t>(m_drive), freeSectors, bytesPerSector, total);
    return InUnits(freeSectors, bytesPerSector);
}

int64_t TDriveInfo::GetTotalSectors() const
{
    // On an invalid drive both 32-bit fields are 0, so the result is 0.
    return m_sectorCount > 0 ? m_sectorCount : InUnits(m_totalSectors, m_bytesPerSector);
}

int TDriveInfo::MountFile(const char* path) const
{
    return m_drive >= 0 && MountFileSystemFile(static_cast<uint32_t>(m_drive), path) ? 1 : 0;
}
