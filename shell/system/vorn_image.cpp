/*
 * Holds a system image as a linked list of objects it owns, and loads, saves, compares and
 * searches it. Objects read from an image file or from the system, or made from a description or
 * by SetVariable, go through AddObject, which takes ownership and drops duplicates. In a file,
 * each object is a 12-byte header followed by its data, and a bare header ends the run; MakeHeader
 * and DataSize are the two sides of that layout. The list ends, the count and the set of keys must
 * agree, so links are changed only together with them.
 */
#include "shell/system/vorn_image.h"

#include <cstring>

#include "kernel/files.h"
#include "kernel/system_images.h"
#include "lib/file.h"
#include "lib/path_name.h"
#include "kernel/little_endian.h"
#include "shell/system/vorn_device_objects.h"
#include "shell/system/vorn_file_objects.h"
#include "shell/system/vorn_text_objects.h"

namespace {

// Signature 4, record size 4, type 2 and CRC 2 bytes.
constexpr int kHeaderSize = 12;
constexpr uint32_t kImages = 16;
constexpr uint32_t kObjectsPerImage = 256;

// The header of a record with `dataSize` bytes of data.
void MakeHeader(uint8_t (&header)[kHeaderSize], uint32_t size, uint16_t type, uint16_t crc)
{
    // `size` covers the whole record, header included; the terminator passes 0 instead.
    std::vector<uint8_t> bytes;
    AppendLittle(bytes, TVornImage::kSignature, 4);
    AppendLittle(bytes, size, 4);
    AppendLittle(bytes, type, 2);
    AppendLittle(bytes, crc, 2);
    std::memcpy(header, bytes.data(), kHeaderSize);
}

// The data size a header claims; negative for a record shorter than its
// header (the record size is read as a signed count).
int32_t DataSize(const uint8_t* header)
{
    // A size field of 12 gives 0, an object without data. The terminator's 0 wraps in the unsigned
    // subtraction and the cast turns it into -12, which the loaders take as "no object".
    return static_cast<int32_t>(ReadLe32(header + 4) - kHeaderSize);
}

} // namespace

// The caller owns the result, and gets null for an unknown type. A new object type needs a case
// here before it can be loaded or built from a description.
TVornObject* CreateVornObject(uint16_t type, const TVornSource& source)
{
    switch (type) {
    case TVornKernelObject::kType: return new TVornKernelObject(source);
    case TVornFontObject::kType: return new TVornFontObject(source);
    case TVornSimpleDeviceObject::kType: return new TVornSimpleDeviceObject(source);
    case TVornShutdownObject::kType: return new TVornShutdownObject(source);
    case TVornOldFileObject::kType: return new TVornOldFileObject(source);
    case TVornCommandObject::kType: return new TVornCommandObject(source);
    case TVornSetObject::kType: return new TVornSetObject(source);
    case TVornPathObject::kType: return new TVornPathObject(source);
    case TVornDosDeviceObject::kType: return new TVornDosDeviceObject(source);
    case TVornFileObject::kType: return new TVornFileObject(source);
    case TVornDevice16Object::kType: return new TVornDevice16Object(source);
    case TVornDevice32Object::kType: return new TVornDevice32Object(source);
    case TVornLongModeObject::kType: return new TVornLongModeObject(source);
    case TVornRealTimeObject::kType: return new TVornRealTimeObject(source);
    case TVornServerObject::kType: return new TVornServerObject(source);
    default: return nullptr;
    }
}

TVornImage::TVornImage() = default;

TVornImage::~TVornImage()
{
    Clear();
}

void TVornImage::Clear()
{
    while (m_first) {
        TVornObject* next = m_first->m_next;
        delete m_first;
        m_first = next;
    }
    m_last = nullptr;
    m_count = 0;
    // Without this, objects equal to the deleted ones would be rejected as duplicates when the
    // image is filled again.
    m_unique.clear();
}

// An empty key means that repeats are allowed. For the listed types the key is the type and the
// description, such as "0:Kernel", so drivers of one type clash only when their descriptions are
// equal.
std::string TVornImage::UniqueKey(const TVornObject& object)
{
    switch (object.GetType()) {
    case 0: case 3: case 18: case 19: case 20: case 21: {
        TString description;
        object.Describe(description);
        return std::to_string(object.GetType()) + ":" + description.GetData();
    }
    default:
        return "";
    }
}

void TVornImage::AddObject(TVornObject* object)
{
    if (!object)
        return;
    // The first object with a key wins and a later one is deleted on the spot, so a caller must
    // not use its pointer after handing it over.
    std::string key = UniqueKey(*object);
    if (!key.empty() && !m_unique.insert(key).second) {
        delete object;
        return;
    }
    object->m_next = nullptr;
    if (m_last)
        m_last->m_next = object;
    else
        m_first = object;
    m_last = object;
    ++m_count;
}

// Unlinks the object without deleting it; ownership goes back to the caller. An object that is not
// in the list changes nothing.
void TVornImage::RemoveObject(TVornObject* object)
{
    TVornObject* previous = nullptr;
    for (TVornObject* listed = m_first; listed; previous = listed, listed = listed->m_next) {
        if (listed != object)
            continue;
        (previous ? previous->m_next : m_first) = listed->m_next;
        // When the last object goes, its predecessor becomes the tail, or null if the list is now
        // empty; AddObject appends through this pointer.
        if (m_last == listed)
            m_last = previous;
        --m_count;
        // The key is computed again from the object, so it must still be described as it was when
        // added. Erasing it lets an equal object in later.
        std::string key = UniqueKey(*listed);
        if (!key.empty())
            m_unique.erase(key);
        listed->m_next = nullptr;
        return;
    }
}

void TVornImage::LoadFile(const char* path)
{
    TFile file(path);
    if (!file.IsOpen())
        return;
    int64_t fileSize = file.GetSize();
    // Every record takes at least its header, so the walk ends with the file.
    for (int64_t position = 0; position + kHeaderSize <= fileSize;) {
        uint8_t header[kHeaderSize];
        // The position is tracked apart from the file, because building an object reads from the
        // same file in between.
        file.SetPosition(position);
        if (file.Read(header, kHeaderSize) < kHeaderSize || ReadLe32(header) != kSignature)
            return;
        // Moving past the header before looking at the size is what lets a bare header be skipped;
        // otherwise the `continue` would read it again forever.
        position += kHeaderSize;
        int32_t dataSize = DataSize(header);
        if (dataSize < 0)
            continue; // a bare header, such as the terminator
        if (dataSize > fileSize - position)
            return; // the record runs past the end of the file
        TVornObject* object = CreateVornObject(ReadLe16(header + 8), TVornSource::FromFile(file, dataSize));
        // An unknown type or a CRC that does not match costs only this record; the walk goes on
        // with the next one.
        if (object && object->GetCrc(m_crc) == ReadLe16(header + 10))
            AddObject(object);
        else
            delete object;
        position += dataSize;
    }
}

void TVornImage::LoadFromSystem()
{
    for (uint32_t image = 0; image < kImages; ++image) {
        for (uint32_t number = 0; number < kObjectsPerImage; ++number) {
            uint8_t header[kHeaderSize];
            // The first number without a header ends this image, but the remaining images are
            // still asked for.
            if (!GetImageObjectHeader(image, number, header, kHeaderSize))
                break;
            int32_t dataSize = DataSize(header);
            if (dataSize >= 0)
                AddObject(CreateVornObject(ReadLe16(header + 8), TVornSource::FromSystem(image, number, dataSize)));
        }
    }
}

void TVornImage::Save(const char* path)
{
    // Written beside the target and put in its place once complete, so that
    // a failed save leaves an existing image as it was.
    TString written(path);
    written += ".new";
    bool complete = false;
    {
        // The inner block closes this TFile's lifetime before the written file is moved or deleted
        // below.
        TFile file(written.GetData(), 0);
        if (!file.IsOpen())
            return;
        uint8_t header[kHeaderSize];
        complete = true;
        // The first failed write ends the loop, and `complete` then also keeps the terminator from
        // being written.
        for (TVornObject* object = m_first; object && complete; object = object->m_next) {
            // The stored size includes the header, so 100 bytes of data are recorded as 112 and
            // DataSize takes the 12 off again.
            MakeHeader(header, static_cast<uint32_t>(object->GetSize()) + kHeaderSize, object->GetType(),
                       object->GetCrc(m_crc));
            complete = file.Write(header, kHeaderSize) == kHeaderSize && object->Write(file);
        }
        MakeHeader(header, 0, kTerminatorType, 0);
        complete = complete && file.Write(header, kHeaderSize) == kHeaderSize;
    }
    // Reached with an unfinished file or a failed replacement, the ".new" file is removed so that
    // none is left behind.
    if (!complete || !ReplaceFile(written.GetData(), path))
        TPathName(written).Delete();
}

bool TVornImage::IsSame(TVornImage& other)
{
    if (m_count != other.m_count)
        return false;
    // Objects are paired by position and compared by CRC, so the same objects in another order
    // count as a different image.
    for (TVornObject *mine = m_first, *theirs = other.m_first; mine && theirs;
         mine = mine->m_next, theirs = theirs->m_next)
        if (mine->GetCrc(m_crc) != theirs->GetCrc(other.m_crc))
            return false;
    return true;
}

bool TVornImage::HasType(uint16_t type) const
{
    for (TVornObject* object = m_first; object; object = object->m_next)
        if (object->GetType() == type)
            return true;
    return false;
}

bool TVornImage::HasKernel() const
{
    return HasType(TVornKernelObject::kType);
}

bool TVornImage::HasShutdown() const
{
    return HasType(TVornShutdownObject::kType);
}

bool TVornImage::HasDevice(const char* name) const
{
    for (TVornObject* object = m_first; object; object = object->m_next) {
        if (object->GetType() != TVornDevice16Object::kType && object->GetType() != TVornDevice32Object::kType)
            continue;
        TString description;
        const char* text = object->Describe(description).GetData();
        const char* found = std::strstr(text, name);
        // The match must begin the text or follow a blank, slash, backslash or colon: in
        // "c:\drv\mouse.sys", "mouse" is found but "ouse" is not. Testing for the start first
        // avoids reading the character before the text.
        if (found && (found == text || std::strchr(" /\\:", found[-1])))
            return true;
    }
    return false;
}

void TVornImage::SetVariable(const char* name, const char* value)
{
    for (TVornObject* object = m_first; object; object = object->m_next) {
        auto* setting = dynamic_cast<TVornSetObject*>(object);
        if (setting && setting->MatchesVariable(name)) {
            // Unlinking comes before the delete because it still reads the object. The loop has to
            // stop here, as its next step would follow a link of the deleted object.
            RemoveObject(setting);
            delete setting;
            break;
        }
    }
    TString text(name);
    text += "=";
    text += value;
    // The new setting goes to the end of the list, not to the place of the old one, which matters
    // to IsSame.
    AddObject(new TVornSetObject(TVornSource::FromDescription(text.GetData())));
}
