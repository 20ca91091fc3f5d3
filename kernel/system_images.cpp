/*
 * Serves the headers and data of image objects by walking the image file from its start on every
 * call. FindRecord() checks the numbers, follows the record sizes and hands back path, offset,
 * header and data size, from which the two services copy. No position is kept between calls, so an
 * object number refers to the file as it is at that moment.
 */
#include "kernel/system_images.h"

#include "kernel/little_endian.h"
#include "kernel/machine_file.h"
#include "kernel/record_files.h"
#include "kernel/service_call.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTerminatorType = 0xE5E5;

struct Record {
    std::string path;
    uint64_t offset = 0; // of the header in the file
    uint8_t header[kImageHeaderSize] = {};
    uint32_t dataSize = 0;
};

// Walks the image's records up to object number `object`; false (errno
// set) when the image or the object does not exist.
bool FindRecord(uint32_t image, uint32_t object, Record& record)
{
    if (image >= kImageCount || object >= kImageObjectCount)
        return HostFailure(ENOENT);
    record.path = MachinePath("image." + std::to_string(image));
    uint64_t fileSize = 0;
    if (record.path.empty() || !HostFileSize(record.path, fileSize))
        return HostFailure(ENOENT);
    uint64_t offset = 0;
    for (uint32_t index = 0;; ++index) {
        uint32_t read = 0;
        if (!ReadHostFileAt(record.path, offset, record.header, kImageHeaderSize, read))
            return HostFailure();
        uint32_t size = ReadLe32(record.header + 4);
        uint16_t type = ReadLe16(record.header + 8);
        // A short read is tested first, since the array may then still hold bytes of the record
        // before. Size 0 ends the list only together with the terminator type; with another type
        // it is a header without data.
        if (read < kImageHeaderSize || ReadLe32(record.header) != kImageSignature ||
            (size == 0 && type == kTerminatorType))
            return HostFailure(ENOENT);
        // Size 20 gives 8 data bytes and puts the next header 20 bytes on; size 5 gives none and
        // moves on by 12, so the walk advances at every step.
        uint32_t dataSize = size > kImageHeaderSize ? size - kImageHeaderSize : 0;
        if (offset + kImageHeaderSize + dataSize > fileSize)
            return HostFailure(ENOENT);
        if (index == object) {
            record.offset = offset;
            record.dataSize = dataSize;
            return true;
        }
        offset += kImageHeaderSize + dataSize;
    }
}

} // namespace

bool GetImageObjectHeader(uint32_t image, uint32_t object, void* header, uint32_t size)
{
    if (ServiceFails(Gate::GetImageObjectHeader))
        return false;
    Record record;
    if (!header)
        return HostFailure(EFAULT);
    if (!FindRecord(image, object, record))
        return false;
    std::copy(record.header, record.header + std::min(size, kImageHeaderSize), static_cast<uint8_t*>(header));
    return true;
}

bool ReadImageObject(uint32_t image, uint32_t object, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadImageObject))
        return false;
    Record record;
    if (!buffer)
        return HostFailure(EFAULT);
    if (!FindRecord(image, object, record))
        return false;
    // The data goes through a buffer of its own, so that a failed read leaves the caller's
    // untouched.
    std::vector<char> data(std::min(size, record.dataSize));
    uint32_t read = 0;
    if (!ReadHostFileAt(record.path, record.offset + kImageHeaderSize, data.data(),
                        static_cast<uint32_t>(data.size()), read))
        return HostFailure();
    std::copy(data.begin(), data.begin() + read, static_cast<char*>(buffer));
    done = read;
    return true;
}
