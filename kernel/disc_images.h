#pragma once
#include "kernel/host_fd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Internal to kernel/: the image files behind the disc numbers. Hard discs 0
// to 15 are the machine file's `disc.N` images, floppy units 0 and 1 its
// `floppy.N` images under the disc numbers kFloppyDiscBase + unit. Sectors
// are 512 bytes; an image holds as many whole sectors as its size gives, and
// no read or write reaches past them, so an image never grows.

constexpr uint32_t kHardDiscCount = 16;
constexpr uint32_t kFloppyUnitCount = 2;
constexpr uint32_t kFloppyDiscBase = 0x100;
constexpr uint32_t kSectorSize = 512;

class DiscImage {
public:
    DiscImage(HostFd fd, bool writable, std::string name, uint16_t sectorsPerTrack, uint16_t heads);
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    // The whole sectors of the image as it is now (another program may
    // have changed its size); false with errno when it cannot be read.
    bool GetSectorCount(uint64_t& count) const;
    // `bytes` is a multiple of 512; every sector lies inside the image.
    // False with errno otherwise (ENXIO past the end, EROFS for a write to
    // an image that could only be opened for reading).
    bool Read(uint64_t first, void* buffer, uint64_t bytes) const;
    bool Write(uint64_t first, const void* buffer, uint64_t bytes) const;
    // Zeros `count` sectors from `first`, leaving holes where the host file
    // system can, so an image stays sparse.
    bool Zero(uint64_t first, uint64_t count) const;

    bool IsWritable() const { return m_writable; }
    const std::string& GetName() const { return m_name; }
    uint16_t GetSectorsPerTrack() const { return m_sectorsPerTrack.load(); }
    uint16_t GetHeads() const { return m_heads.load(); }
    void SetGeometry(uint16_t sectorsPerTrack, uint16_t heads);

private:
    bool CheckRange(uint64_t first, uint64_t bytes) const;

    HostFd m_fd;
    bool m_writable;
    std::string m_name;
    std::atomic<uint16_t> m_sectorsPerTrack;
    std::atomic<uint16_t> m_heads;
};

// The image of disc number `disc`, opened on first use and kept until the
// machine changes; null with errno (ENODEV: no such disc) when there is
// none or it cannot be opened.
std::shared_ptr<DiscImage> FindDiscImage(uint32_t disc);
