/*
 * Maps disc numbers to host image files and does sector I/O on them. FindDiscImage turns a number
 * into a machine-file key and a slot in a shared table, opens the image if the slot is empty, and
 * hands out shared ownership. The table is guarded by one mutex and emptied when the machine
 * changes, while callers keep the images they already hold. Reads and writes use explicit offsets
 * and check their range against the file's current size, so callers share no file position.
 */
#include "kernel/disc_images.h"

#include "kernel/machine_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// 16 hard discs take slots 0 to 15 and the two floppy units slots 16 and 17.
constexpr uint32_t kImageSlots = kHardDiscCount + kFloppyUnitCount;
constexpr uint64_t kZeroChunk = 1 << 20;

struct Geometry {
    uint16_t sectorsPerTrack;
    uint16_t heads;
};
constexpr Geometry kHardDiscGeometry = {63, 255};
constexpr Geometry kFloppyGeometry = {18, 2};

std::mutex g_mutex;
std::array<std::shared_ptr<DiscImage>, kImageSlots> g_images;

// The machine-file key and the table slot of a disc number; false for a
// number that names no disc.
bool DiscKey(uint32_t disc, std::string& key, uint32_t& slot)
{
    if (disc < kHardDiscCount) {
        key = "disc." + std::to_string(disc);
        slot = disc;
        return true;
    }
    // Disc 0x101 is floppy unit 1: its key is "floppy.1" and its slot 16 + 0x101 - 0x100 = 17.
    // Numbers between the two ranges name nothing.
    if (disc >= kFloppyDiscBase && disc < kFloppyDiscBase + kFloppyUnitCount) {
        key = "floppy." + std::to_string(disc - kFloppyDiscBase);
        slot = kHardDiscCount + disc - kFloppyDiscBase;
        return true;
    }
    return false;
}

// A geometry value from the machine file, or `fallback` when the key is
// missing or its value is not a number from 1 to `maximum`.
uint16_t GeometryValue(const std::string& key, uint16_t fallback, unsigned long maximum)
{
    std::string text = MachineValue(key);
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // An empty text leaves *end at NUL just as a full parse does, so it needs its own test. "63x"
    // stops at the x and is refused; "-1" wraps to a huge value and exceeds the maximum.
    if (text.empty() || *end || value == 0 || value > maximum)
        return fallback;
    return static_cast<uint16_t>(value);
}

std::shared_ptr<DiscImage> OpenImage(uint32_t disc, const std::string& key)
{
    std::string path = MachinePath(key);
    if (path.empty()) {
        errno = ENODEV;
        return nullptr;
    }
    bool writable = true;
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both are refused below as not regular files.
    HostFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Only a lack of write permission or a read-only file system leads to a second try; other
    // errors, such as a missing file, are returned as they are.
    if (!fd.IsOpen() && (errno == EACCES || errno == EROFS)) {
        writable = false;
        fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    }
    if (!fd.IsOpen())
        return nullptr;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    Geometry fallback = disc < kHardDiscCount ? kHardDiscGeometry : kFloppyGeometry;
    uint16_t sectorsPerTrack = GeometryValue(key + ".sectors_per_track", fallback.sectorsPerTrack, 63);
    uint16_t heads = GeometryValue(key + ".heads", fallback.heads, 255);
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return std::make_shared<DiscImage>(std::move(fd), writable, name, sectorsPerTrack, heads);
}

void RegisterReset()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OnMachineChange([] {
            // Declared before the lock, so it is destroyed after the mutex is released: images
            // that lose their last owner here are closed without holding up other callers.
            std::array<std::shared_ptr<DiscImage>, kImageSlots> old;
            std::lock_guard<std::mutex> lock(g_mutex);
            std::swap(old, g_images);
        });
    });
}

} // namespace

DiscImage::DiscImage(HostFd fd, bool writable, std::string name, uint16_t sectorsPerTrack, uint16_t heads)
    : m_fd(std::move(fd)), m_writable(writable), m_name(std::move(name)), m_sectorsPerTrack(sectorsPerTrack),
      m_heads(heads)
{
}

bool DiscImage::GetSectorCount(uint64_t& count) const
{
    struct stat info {};
    if (::fstat(m_fd.Get(), &info) != 0)
        return false;
    // A trailing partial sector is dropped: 1300 bytes count as 2 sectors.
    count = static_cast<uint64_t>(info.st_size) / kSectorSize;
    return true;
}

bool DiscImage::CheckRange(uint64_t first, uint64_t bytes) const
{
    uint64_t count = 0;
    if (!GetSectorCount(count))
        return false;
    if (bytes % kSectorSize != 0) {
        errno = EINVAL;
        return false;
    }
    // Testing `first` on its own keeps count - first from wrapping, and no sum is formed that
    // could overflow. With 100 sectors, 1024 bytes at 98 fit (2 > 2 is false), while at 99 they
    // fail (2 > 1).
    if (first > count || bytes / kSectorSize > count - first) {
        errno = ENXIO;
        return false;
    }
    return true;
}

bool DiscImage::Read(uint64_t first, void* buffer, uint64_t bytes) const
{
    if (!CheckRange(first, bytes))
        return false;
    auto* out = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < bytes) {
        // pread may return fewer bytes than asked, so the loop goes on from `done`. CheckRange has
        // bounded `first` by the file size, which keeps the offset product in range.
        ssize_t got = ::pread(m_fd.Get(), out + done, bytes - done, static_cast<off_t>(first * kSectorSize + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = ENXIO; // the image shrank meanwhile
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    return true;
}

bool DiscImage::Write(uint64_t first, const void* buffer, uint64_t bytes) const
{
    // Tested before the range, so a read-only image gives EROFS even for sectors past its end.
    if (!m_writable) {
        errno = EROFS;
        return false;
    }
    if (!CheckRange(first, bytes))
        return false;
    const auto* in = static_cast<const char*>(buffer);
    uint64_t done = 0;
    while (done < bytes) {
        ssize_t put = ::pwrite(m_fd.Get(), in + done, bytes - done, static_cast<off_t>(first * kSectorSize + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<uint64_t>(put);
    }
    return true;
}

bool DiscImage::Zero(uint64_t first, uint64_t count) const
{
    if (!m_writable) {
        errno = EROFS;
        return false;
    }
    if (count == 0)
        return true;
    if (count > UINT64_MAX / kSectorSize || !CheckRange(first, count * kSectorSize))
        return false;
    off_t offset = static_cast<off_t>(first * kSectorSize);
    off_t length = static_cast<off_t>(count * kSectorSize);
    // Punching a hole requires KEEP_SIZE, and the range then reads back as zeros. Any failure
    // here, not just missing support, falls through to the writing loop.
    if (::fallocate(m_fd.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0)
        return true;
    // File systems without holes get the zeros written.
    static const std::vector<char> zeros(kZeroChunk, 0);
    for (uint64_t done = 0; done < count;) {
        // A chunk is 2048 sectors, so 5000 sectors are written as 2048, 2048 and 904.
        uint64_t step = std::min<uint64_t>(count - done, kZeroChunk / kSectorSize);
        if (!Write(first + done, zeros.data(), step * kSectorSize))
            return false;
        done += step;
    }
    return true;
}

// Changes only the values in memory; an image reopened after a machine change takes its geometry
// from the machine file again.
void DiscImage::SetGeometry(uint16_t sectorsPerTrack, uint16_t heads)
{
    m_sectorsPerTrack = sectorsPerTrack;
    m_heads = heads;
}

std::shared_ptr<DiscImage> FindDiscImage(uint32_t disc)
{
    std::string key;
    uint32_t slot = 0;
    if (!DiscKey(disc, key, slot)) {
        errno = ENODEV;
        return nullptr;
    }
    // Registered before an image can enter the table, so no cached image misses a machine change.
    RegisterReset();
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock is held across the open, so two first users share one image. A failed open leaves
    // the slot null and the next call tries again.
    if (!g_images[slot])
        g_images[slot] = OpenImage(disc, key);
    return g_images[slot];
}
