/*
 * Serves crash records from host files, one for each processor index, in a folder that a machine
 * key names. Without that folder the path is empty, which the presence test takes as no record, as
 * it does a file of size zero. Both services rest on that test.
 */
#include "kernel/crash_log.h"

#include "kernel/machine_file.h"
#include "kernel/record_files.h"
#include "kernel/service_call.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// The host file of a processor's record, "" without a crash log.
std::string RecordPath(uint32_t processor)
{
    std::string folder = MachinePath("crashlog");
    if (folder.empty())
        return "";
    return folder + "/cpu" + std::to_string(processor);
}

bool HasRecord(uint32_t processor)
{
    uint64_t size = 0;
    std::string path = RecordPath(processor);
    return !path.empty() && HostFileSize(path, size) && size > 0;
}

} // namespace

bool IsCrashLogPresent()
{
    if (ServiceFails(Gate::IsCrashLogPresent))
        return false;
    for (uint32_t processor = 0; processor < kCrashProcessorCount; ++processor)
        if (HasRecord(processor))
            return true;
    return HostFailure(ENOENT);
}

bool ReadCrashLog(uint32_t processor, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadCrashLog))
        return false;
    if (!buffer)
        return HostFailure(EFAULT);
    if (processor >= kCrashProcessorCount || !HasRecord(processor))
        return HostFailure(ENOENT);
    // Read beside the buffer first, so that a failed read leaves it untouched.
    std::vector<char> record(std::min(size, kCrashRecordSize));
    // The vector's size limits the read: a request for 20000 bytes reads at most 16384, one for
    // 100 at most 100.
    uint32_t read = 0;
    if (!ReadHostFileAt(RecordPath(processor), 0, record.data(), static_cast<uint32_t>(record.size()), read))
        return HostFailure();
    // Copies just the bytes read, so after a short file the rest of the buffer keeps its contents.
    std::copy(record.begin(), record.begin() + read, static_cast<char*>(buffer));
    done = read;
    return true;
}
