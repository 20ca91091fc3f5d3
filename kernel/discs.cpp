/*
 * Offers the disc services on top of the image files. Each service passes its gate, gets the image
 * through FindImage, and turns an errno left by the image into a recorded failure. Every call
 * looks the image up afresh and holds it only for its own duration, so a machine change takes
 * effect at the next call while a transfer under way keeps its file open.
 */
#include "kernel/discs.h"

#include "kernel/disc_images.h"
#include "kernel/service_call.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The image of `disc`, null with the failure recorded.
std::shared_ptr<DiscImage> FindImage(uint32_t disc)
{
    auto image = FindDiscImage(disc);
    // The failure is recorded here, so callers just return false; a second HostFailure is needed
    // only for errors from the image's own operations.
    if (!image)
        HostFailure();
    return image;
}

// The size of `disc` in 512-byte sectors and its geometry; false with the
// failure recorded.
bool ReadSize(uint32_t disc, uint64_t& count, uint16_t& sectorsPerTrack, uint16_t& heads)
{
    auto image = FindImage(disc);
    if (!image)
        return false;
    // The size is read from the file on each call, so a resize by another program shows up at
    // once.
    if (!image->GetSectorCount(count))
        return HostFailure();
    sectorsPerTrack = image->GetSectorsPerTrack();
    heads = image->GetHeads();
    return true;
}

// Images are written through: none of their bytes are cached or locked.
bool NoCachedBytes(uint32_t disc, uint64_t& bytes)
{
    // The lookup comes first so that a missing disc fails instead of reporting 0 bytes.
    if (!FindImage(disc))
        return false;
    bytes = 0;
    return true;
}

} // namespace

bool GetDiscSize64(uint32_t disc, uint16_t& bytesPerSector, uint64_t& sectorCount, uint16_t& sectorsPerTrack,
                   uint16_t& heads)
{
    if (ServiceFails(Gate::GetDiscSize64))
        return false;
    if (!ReadSize(disc, sectorCount, sectorsPerTrack, heads))
        return false;
    bytesPerSector = kSectorSize;
    return true;
}

bool GetDiscSize(uint32_t disc, uint16_t& bytesPerSector, uint32_t& sectorCount)
{
    if (ServiceFails(Gate::GetDiscSize))
        return false;
    uint64_t count = 0;
    uint16_t sectorsPerTrack = 0, heads = 0;
    if (!ReadSize(disc, count, sectorsPerTrack, heads))
        return false;
    bytesPerSector = kSectorSize;
    // The count is capped, not cut to its low bits: 0x100000005 sectors are reported as
    // 0xFFFFFFFF, where a plain cast would give 5.
    sectorCount = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
    return true;
}

bool ReadDiscSectors(uint32_t disc, uint64_t first, void* buffer, uint32_t bytes)
{
    if (ServiceFails(Gate::ReadDiscSectors))
        return false;
    if (!buffer)
        return HostFailure(EFAULT);
    auto image = FindImage(disc);
    // `bytes` must be a multiple of 512 and may be 0, which succeeds without reading as long as
    // `first` is not past the end. If the transfer fails partway, the buffer may already hold the
    // sectors read so far.
    return image && (image->Read(first, buffer, bytes) || HostFailure());
}

bool WriteDiscSectors(uint32_t disc, uint64_t first, const void* buffer, uint32_t bytes)
{
    if (ServiceFails(Gate::WriteDiscSectors))
        return false;
    if (!buffer)
        return HostFailure(EFAULT);
    auto image = FindImage(disc);
    return image && (image->Write(first, buffer, bytes) || HostFailure());
}

bool GetDiscCachedBytes(uint32_t disc, uint64_t& bytes)
{
    if (ServiceFails(Gate::GetDiscCachedBytes))
        return false;
    return NoCachedBytes(disc, bytes);
}

bool GetDiscLockedBytes(uint32_t disc, uint64_t& bytes)
{
    if (ServiceFails(Gate::GetDiscLockedBytes))
        return false;
    return NoCachedBytes(disc, bytes);
}

bool IsDiscReady(uint32_t disc)
{
    if (ServiceFails(Gate::IsDiscReady))
        return false;
    // Ready means that the image can be opened. The first call for a disc really opens it, and
    // later ones find it in the table.
    return FindImage(disc) != nullptr;
}

bool PrepareDiscWrite(uint32_t disc)
{
    if (ServiceFails(Gate::PrepareDiscWrite))
        return false;
    auto image = FindImage(disc);
    // Nothing is locked or changed: the answer is whether the image was opened for writing, which
    // stays fixed for as long as that image is kept.
    return image && (image->IsWritable() || HostFailure(EROFS));
}

bool GetDiscName(uint32_t disc, char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::GetDiscName))
        return false;
    auto image = FindImage(disc);
    if (!image)
        return false;
    const std::string& name = image->GetName();
    // The name needs room for its NUL, so "disk.img" with 8 characters fits a buffer of 9 but not
    // of 8. Nothing is cut: a short or null buffer gives ERANGE and is left unwritten.
    if (!buffer || name.size() >= size)
        return HostFailure(ERANGE);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

bool GetFloppyDisc(uint32_t unit, uint32_t& disc)
{
    if (ServiceFails(Gate::GetFloppyDisc))
        return false;
    // Checked before the addition below, so a large unit cannot wrap round to the number of a hard
    // disc. Unit 1 becomes disc 0x101.
    if (unit >= kFloppyUnitCount)
        return HostFailure(ENODEV);
    if (!FindImage(kFloppyDiscBase + unit))
        return false;
    disc = kFloppyDiscBase + unit;
    return true;
}

bool SetFloppyGeometry(uint32_t disc, uint16_t bytesPerSector, uint32_t, uint16_t sectorsPerTrack, uint16_t heads)
{
    if (ServiceFails(Gate::SetFloppyGeometry))
        return false;
    // Keeps hard discs from being changed through this call; numbers past the last floppy unit
    // fail in FindImage instead.
    if (disc < kFloppyDiscBase)
        return HostFailure(ENODEV);
    auto image = FindImage(disc);
    if (!image)
        return false;
    // The limits of 63 sectors and 255 heads match those applied to the machine file's geometry
    // values. The unnamed third parameter is ignored, so the image keeps the sector count its file
    // size gives.
    if (bytesPerSector != kSectorSize || sectorsPerTrack == 0 || sectorsPerTrack > 63 || heads == 0 || heads > 255)
        return HostFailure(EINVAL);
    image->SetGeometry(sectorsPerTrack, heads);
    return true;
}

bool SyncDiscPartitions(uint32_t disc)
{
    if (ServiceFails(Gate::SyncDiscPartitions))
        return false;
    // Nothing is reread, as no partition data is kept here; the call only confirms that the disc
    // has an image.
    return FindImage(disc) != nullptr;
}
