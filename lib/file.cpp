/*
 * Wraps one kernel file handle that the object owns, from opening or creating until the destructor
 * closes it. Operations test for handle 0 first and otherwise pass to the kernel, so after a
 * failed open they have no effect and return their fallback values. Nothing is buffered here;
 * position and size live in the kernel.
 */
#include "lib/file.h"

#include "kernel/files.h"

#include <cstring>

namespace {

constexpr uint32_t kDeviceBit = 0x8000;

uint16_t Handle16(uint32_t handle) { return static_cast<uint16_t>(handle); }

} // namespace

TFile::TFile(const char* name)
    : m_handle(0)
{
    uint16_t handle = 0;
    if (name && OpenFile(name, 0, handle)) {
        m_handle = handle;
        m_name = name;
    }
}

TFile::TFile(const char* name, int attributes)
    : m_handle(0)
{
    uint16_t handle = 0;
    if (name && CreateFile(name, static_cast<uint16_t>(attributes), handle)) {
        m_handle = handle;
        m_name = name;
    }
}

// The copy closes its own handle, so either object may go first. When duplication fails the copy
// has the name but is not open.
TFile::TFile(const TFile& other)
    : m_handle(0), m_name(other.m_name)
{
    uint16_t handle = 0;
    if (other.m_handle != 0 && DuplicateHandle(Handle16(other.m_handle), handle))
        m_handle = handle;
}

TFile::~TFile()
{
    if (m_handle != 0)
        CloseFile(Handle16(m_handle));
}

// Not the opposite of IsDiscFile: both give 0 when the file is not open or the kernel query fails.
int TFile::IsDevice() const
{
    uint32_t info = 0;
    return m_handle != 0 && GetHandleInfo(Handle16(m_handle), info) && (info & kDeviceBit) ? 1 : 0;
}

int TFile::IsDiscFile() const
{
    uint32_t info = 0;
    return m_handle != 0 && GetHandleInfo(Handle16(m_handle), info) && !(info & kDeviceBit) ? 1 : 0;
}

int64_t TFile::GetSize() const
{
    uint32_t size = 0;
    if (m_handle == 0 || !GetFileSize(Handle16(m_handle), size))
        return 0;
    return static_cast<int32_t>(size);
}

void TFile::SetSize(int64_t size)
{
    if (m_handle != 0)
        SetFileSize(Handle16(m_handle), static_cast<uint32_t>(size));
}

int64_t TFile::GetPosition() const
{
    uint32_t position = 0;
    if (m_handle == 0 || !GetFilePosition(Handle16(m_handle), position))
        return 0;
    return static_cast<int32_t>(position);
}

void TFile::SetPosition(int64_t position)
{
    if (m_handle != 0)
        SetFilePosition(Handle16(m_handle), static_cast<uint32_t>(position));
}

TDateTime TFile::GetTime() const
{
    uint64_t time = 0;
    if (m_handle == 0 || !GetFileTime(Handle16(m_handle), time))
        return TDateTime();
    return TDateTime(static_cast<uint32_t>(time >> 32), static_cast<uint32_t>(time));
}

void TFile::SetTime(const TDateTime& time)
{
    // Widened before the shift, because a 32-bit value cannot be shifted by 32; high 1 and low 2
    // give 0x100000002.
    if (m_handle != 0)
        SetFileTime(Handle16(m_handle), static_cast<uint64_t>(time.GetRawHigh()) << 32 | time.GetRawLow());
}

int32_t TFile::Read(void* buffer, int32_t length)
{
    uint32_t done = 0;
    // The sign is checked before the conversion, as -1 would become a request for 4294967295
    // bytes.
    if (m_handle == 0 || length <= 0 || !ReadFile(Handle16(m_handle), buffer, static_cast<uint32_t>(length), done))
        return 0;
    return static_cast<int32_t>(done);
}

int32_t TFile::Write(const void* buffer, int32_t length)
{
    uint32_t done = 0;
    if (m_handle == 0 || length <= 0 || !WriteFile(Handle16(m_handle), buffer, static_cast<uint32_t>(length), done))
        return 0;
    return static_cast<int32_t>(done);
}

int32_t TFile::WriteText(const char* text)
{
    return text ? Write(text, static_cast<int32_t>(std::strlen(text))) : 0;
}

int32_t TFile::CopyFrom(TFile& source, int32_t length)
{
    uint32_t done = 0;
    if (m_handle == 0 || source.m_handle == 0 || length < 0)
        return -1;
    // A failed copy gives -1 whatever done holds, which keeps it distinct from the 0 at the end of
    // the source.
    if (!CopyFileData(Handle16(source.m_handle), Handle16(m_handle), static_cast<uint32_t>(length), done))
        return -1;
    return static_cast<int32_t>(done);
}
