/*
 * Fetches the data of system image objects from an image file or the running system, and finds
 * where the header of headered data ends. A source only records where the bytes come from; the
 * base constructor reads them, and for a description it leaves the data empty so that a derived
 * class can build it. The header length is stored apart from the data, so a headered object has to
 * be split again whenever its data is replaced.
 */
#include "shell/system/vorn_object.h"

#include <algorithm>

#include "kernel/system_images.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "kernel/little_endian.h"
#include "shell/system/vorn_build.h"

TVornSource TVornSource::FromFile(TFile& file, int32_t size)
{
    TVornSource source;
    source.m_kind = TKind::kFile;
    source.m_file = &file;
    source.m_size = size;
    return source;
}

TVornSource TVornSource::FromSystem(uint32_t image, uint32_t object, int32_t size)
{
    TVornSource source;
    source.m_kind = TKind::kSystem;
    source.m_image = image;
    source.m_object = object;
    source.m_size = size;
    return source;
}

// Only the pointers are kept, so both texts must outlive the source.
TVornSource TVornSource::FromDescription(const char* word, const char* arguments)
{
    TVornSource source;
    source.m_word = word ? word : "";
    source.m_arguments = arguments ? arguments : "";
    return source;
}

TVornObject::TVornObject(uint16_t type, const TVornSource& source)
    : m_type(type)
{
    if (source.IsDescription() || source.m_size <= 0)
        return;
    // Bytes that the source does not supply keep the fill byte.
    m_data.assign(static_cast<size_t>(source.m_size), kFillByte);
    if (source.m_kind == TVornSource::TKind::kFile) {
        // Taken before the read moves on, so it is the offset of the first data byte.
        m_filePosition = static_cast<uint32_t>(source.m_file->GetPosition());
        source.m_file->Read(m_data.data(), source.m_size);
    } else {
        uint32_t done = 0;
        ReadImageObject(source.m_image, source.m_object, m_data.data(), static_cast<uint32_t>(source.m_size), done);
    }
}

TVornObject::~TVornObject() = default;

bool TVornObject::Write(TFile& file) const
{
    return m_data.empty() || file.Write(m_data.data(), GetSize()) == GetSize();
}

uint16_t TVornObject::GetCrc(TCrc& crc) const
{
    if (m_data.empty())
        return 0;
    return static_cast<uint16_t>(crc.Calculate(0, m_data.data(), static_cast<uint32_t>(m_data.size())));
}

void TVornObject::Allocate(int32_t size)
{
    m_data = std::vector<uint8_t>(static_cast<size_t>(std::max(size, 0)));
}

void TVornObject::LoadFile(const char* fileName)
{
    TFile file(fileName);
    LoadFile(file);
}

void TVornObject::LoadFile(TFile& file)
{
    // Emptied first, so that each early return leaves no old data behind.
    m_data.clear();
    int64_t size = file.GetSize();
    if (!file.IsOpen() || !FitsBuild(size))
        return;
    m_data.assign(static_cast<size_t>(size), kFillByte);
    ReadAt(file, 0, m_data.data(), size);
}

TVornHeaderedObject::TVornHeaderedObject(uint16_t type, const TVornSource& source, THeaderForm form)
    : TVornObject(type, source), m_form(form)
{
    Split();
}

void TVornHeaderedObject::Split()
{
    int64_t size = GetSize();
    int64_t length = size;
    // Data too short to hold its own length field keeps the full size as length: a single byte
    // under kSigned16 is all header, with an empty body.
    switch (m_form) {
    case THeaderForm::kFixed2:
        length = 2;
        break;
    case THeaderForm::kFixed32:
        length = 32;
        break;
    case THeaderForm::kSigned16:
        if (size >= 2)
            length = ReadLeSigned16(m_data.data());
        break;
    case THeaderForm::kUnsigned32:
        if (size >= 4)
            length = ReadLe32(m_data.data());
        break;
    }
    // With 10 bytes of data, a stored length of 40 becomes 10 and the body is empty; a stored -3
    // becomes 0 and all 10 bytes are body.
    m_headerLength = static_cast<int32_t>(std::clamp<int64_t>(length, 0, size));
}

int TVornHeaderedObject::TakeData(std::vector<uint8_t>& data, bool built)
{
    // The swap avoids a copy and hands the object's former data to the caller's vector.
    if (built)
        m_data.swap(data);
    else
        m_data.clear();
    Split();
    return built ? 1 : 0;
}

TString TVornHeaderedObject::HeaderText(int32_t offset, int32_t* end) const
{
    // For the header bytes "AB", NUL, "CD", offset 0 gives "AB" with end 3, and offset 3 gives
    // "CD" with end 5, because the end is held to the header length.
    int32_t stop = offset;
    while (stop < m_headerLength && m_data[static_cast<size_t>(stop)] != 0)
        ++stop;
    if (end)
        *end = std::min(stop + 1, m_headerLength);
    if (offset >= stop)
        return TString("");
    return TString(reinterpret_cast<const char*>(m_data.data() + offset), stop - offset);
}

TString& TVornHeaderedObject::DescribeNamed(TString& target, const char* label, int32_t offset,
                                           bool withArguments) const
{
    int32_t end = 0;
    target = label;
    target += HeaderText(offset, &end);
    if (withArguments) {
        target += " ";
        // Without a second text this adds nothing, and the target ends in the blank.
        target += HeaderText(end);
    }
    return target;
}
