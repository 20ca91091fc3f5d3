#pragma once
#include <cstdint>

// One logical drive by its number (0 = A:, at most 25 drives): its size and
// free space, read once from the kernel, and the mount of a file that holds
// a raw file system. The 64-bit size form (in 512-byte units) is used when
// the kernel gives it; otherwise the 32-bit form of allocation sectors and
// their size.
class TDriveInfo {
public:
    explicit TDriveInfo(int drive);

    // A drive readied for a mount; null when the kernel refuses the letter.
    // The caller owns the object.
    static TDriveInfo* Open(int drive);

    int IsValid() const { return m_valid; }
    int GetDrive() const { return m_valid ? m_drive : 0; }
    // In 512-byte units; -1 when the kernel's 64-bit free-space service fails.
    int64_t GetFreeSectors() const;
    int64_t GetTotalSectors() const;
    // Mounts onto the drive this object was made for, valid or not.
    int MountFile(const char* path) const;

private:
    int m_drive;
    int m_valid = 0;
    uint32_t m_totalSectors = 0;
    uint32_t m_bytesPerSector = 0;
    int64_t m_sectorCount = -1;
};
