/*
 * Builds the data of the kernel, shutdown and driver objects from their files and gives their
 * display texts. Each LoadImage checks the two magic bytes, lays down the header and appends the
 * image; the first step that fails ends the chain, and TakeData is told the outcome. The offsets
 * passed to DescribeNamed are the sizes of the fields written ahead of the path, so a header
 * layout and its Describe have to change together.
 */
#include "shell/system/vorn_device_objects.h"

#include "lib/file.h"
#include "kernel/little_endian.h"
#include "shell/system/vorn_build.h"

namespace {

constexpr int32_t kExecutableHeaderSize = 28;
// The magic and five words: 2 + 5 x 2. The driver's image starts right behind them in the file.
constexpr int32_t kDevice16HeaderSize = 12;
// The magic, then fields of 4, 4, 2, 4 and 2 bytes; here too the image follows directly.
constexpr int32_t kDevice32HeaderSize = 18;

// The entry offset of an executable (the initial instruction pointer).
uint16_t EntryOffset(const uint8_t* executable)
{
    return ReadLe16(executable + 0x14);
}

// Appends the load image of the executable whose header is `executable`:
// from 16 x header paragraphs on, the whole last page and the minimum extra
// memory. False for a header that gives no plausible image.
bool AppendLoadImage(TFile& file, const uint8_t* executable, std::vector<uint8_t>& data)
{
    // The header words are read as signed, so one with its top bit set counts as negative. A
    // header size of 0x8000 paragraphs gives a negative offset, which AppendFromFile refuses, as
    // it does a negative total size.
    int64_t lastPageBytes = ReadLeSigned16(executable + 2);
    int64_t pages = ReadLeSigned16(executable + 4);
    int64_t headerParagraphs = ReadLeSigned16(executable + 8);
    int64_t extraParagraphs = ReadLeSigned16(executable + 0x0A);
    // Counted in 16-byte paragraphs, 32 to a page. With 3 pages, 80 bytes in the last one, 2
    // header paragraphs and no extra memory, this is 16 x (96 + 5 + 1 - 2) = 1600 bytes, read from
    // offset 32. Where the file ends sooner, the remainder keeps the fill byte.
    int64_t size = 16 * (32 * pages + (lastPageBytes >> 4) + 1 - headerParagraphs + extraParagraphs);
    return AppendFromFile(file, 16 * headerParagraphs, size, data);
}

// The file's own header, false when it does not open or does not start with
// the two bytes of the magic.
template <size_t Size>
bool ReadFileHeader(TFile& file, const char* magic, uint8_t (&header)[Size])
{
    // Only the two magic bytes are required, so the fields that a short file lacks have to read as
    // zero and not as stray stack contents.
    std::fill(std::begin(header), std::end(header), 0);
    return file.IsOpen() && file.Read(header, Size) >= 2 && header[0] == static_cast<uint8_t>(magic[0]) &&
           header[1] == static_cast<uint8_t>(magic[1]);
}

// Packs value and width pairs in list order with no padding between them; the order in the call is
// the layout in the object.
std::vector<uint8_t> Fields(std::initializer_list<std::pair<uint32_t, int>> values)
{
    std::vector<uint8_t> fields;
    for (auto [value, width] : values)
        AppendLittle(fields, value, width);
    return fields;
}

} // namespace

TVornSimpleDeviceBaseObject::TVornSimpleDeviceBaseObject(uint16_t type, const TVornSource& source)
    : TVornHeaderedObject(type, source, THeaderForm::kFixed2)
{
    // A constructor cannot return the failure of the load. It shows as an empty object, which
    // AddByKeyword recognises by GetSize() being 0 and deletes.
    if (source.IsDescription())
        LoadImage(source.m_word);
}

bool TVornSimpleDeviceBaseObject::Probe(const char* path)
{
    return HasMagic(path, "MZ");
}

int TVornSimpleDeviceBaseObject::LoadImage(const char* fileName)
{
    TFile file(fileName);
    uint8_t executable[kExecutableHeaderSize];
    std::vector<uint8_t> data;
    bool built = ReadFileHeader(file, "MZ", executable);
    if (built) {
        // The entry offset is the entire header here: two bytes, with no length in front and no
        // path.
        AppendLittle(data, EntryOffset(executable), 2);
        built = AppendLoadImage(file, executable, data);
    }
    return TakeData(data, built);
}

TVornDosDeviceBaseObject::TVornDosDeviceBaseObject(uint16_t type, const TVornSource& source)
    : TVornHeaderedObject(type, source, THeaderForm::kSigned16)
{
    if (source.IsDescription())
        LoadImage(source.m_word, source.m_arguments);
}

bool TVornDosDeviceBaseObject::Probe(const char* path)
{
    return HasMagic(path, "MZ");
}

int TVornDosDeviceBaseObject::LoadImage(const char* fullPath, const char* arguments)
{
    TFile file(fullPath);
    uint8_t executable[kExecutableHeaderSize];
    std::vector<uint8_t> data;
    // The header must be built before the image is appended, since BuildNamedHeader would discard
    // bytes already in the vector. Its 2-byte length limits header, path and arguments together to
    // 0x7FFF bytes.
    bool built = ReadFileHeader(file, "MZ", executable) &&
                 BuildNamedHeader(data, 2, Fields({{0, 2}, {EntryOffset(executable), 2}}), {fullPath, arguments}) &&
                 AppendLoadImage(file, executable, data);
    return TakeData(data, built);
}

TVornDevice16BaseObject::TVornDevice16BaseObject(uint16_t type, const TVornSource& source)
    : TVornHeaderedObject(type, source, THeaderForm::kUnsigned32)
{
    if (source.IsDescription())
        LoadImage(source.m_word, source.m_arguments);
}

bool TVornDevice16BaseObject::Probe(const char* path)
{
    return HasMagic(path, "V6");
}

int TVornDevice16BaseObject::LoadImage(const char* fullPath, const char* arguments)
{
    TFile file(fullPath);
    uint8_t driver[kDevice16HeaderSize];
    std::vector<uint8_t> data;
    // The header words w1 to w5 follow the magic; the object keeps w2 to w5, then w1.
    auto word = [&driver](int n) { return std::pair<uint32_t, int>(ReadLe16(driver + 2 * n), 2); };
    // The body size is w2 + w4, found at offsets 4 and 8 of the driver. With w2 = 0x200 and w4 =
    // 0x80, 640 bytes are taken from offset 12.
    bool built = ReadFileHeader(file, "V6", driver) &&
                 BuildNamedHeader(data, 4, Fields({word(2), word(3), word(4), word(5), word(1)}), {fullPath, arguments}) &&
                 AppendFromFile(file, kDevice16HeaderSize, static_cast<int64_t>(ReadLe16(driver + 4)) + ReadLe16(driver + 8), data);
    return TakeData(data, built);
}

TVornDevice32BaseObject::TVornDevice32BaseObject(uint16_t type, const TVornSource& source)
    : TVornHeaderedObject(type, source, THeaderForm::kUnsigned32)
{
    if (source.IsDescription())
        LoadImage(source.m_word, source.m_arguments);
}

bool TVornDevice32BaseObject::Probe(const char* path)
{
    return HasMagic(path, "V2");
}

int TVornDevice32BaseObject::LoadImage(const char* fullPath, const char* arguments)
{
    TFile file(fullPath);
    uint8_t driver[kDevice32HeaderSize];
    std::vector<uint8_t> data;
    // After the magic: d1 (u32), d2 (u32), w3 (u16), d4 (u32), w5 (u16); the
    // object keeps d2, w3, d4, w5, then d1.
    auto field = [&driver](int offset, int width) {
        return std::pair<uint32_t, int>(width == 2 ? ReadLe16(driver + offset) : ReadLe32(driver + offset), width);
    };
    // The body size is d2 + d4. The sum is made in 64 bits, because two 32-bit values could wrap:
    // 0xFFFFFFFF + 2 would come out as 1 and pass the size check.
    bool built = ReadFileHeader(file, "V2", driver) &&
                 BuildNamedHeader(data, 4, Fields({field(6, 4), field(10, 2), field(12, 4), field(16, 2), field(2, 4)}),
                                  {fullPath, arguments}) &&
                 AppendFromFile(file, kDevice32HeaderSize, static_cast<int64_t>(ReadLe32(driver + 6)) + ReadLe32(driver + 12), data);
    return TakeData(data, built);
}

template <> TString& TVornKernelObject::Describe(TString& target) const
{
    // TVornImage::UniqueKey joins the type and this text. As the text is constant, each kernel has
    // the key "0:Kernel" and an image keeps only the first one added.
    return target = "Kernel";
}

template <> TString& TVornSimpleDeviceObject::Describe(TString& target) const
{
    return target = "DosDevice";
}

template <> TString& TVornShutdownObject::Describe(TString& target) const
{
    return target = "Shutdown";
}

template <> TString& TVornDosDeviceObject::Describe(TString& target) const
{
    // The path starts at 6: a 2-byte length, the zero word and the entry offset.
    return DescribeNamed(target, "Device ", 6, true);
}

template <> TString& TVornDevice16Object::Describe(TString& target) const
{
    // The path starts at 14: a 4-byte length and five words.
    return DescribeNamed(target, "Device16 ", 14, true);
}

template <> TString& TVornDevice32Object::Describe(TString& target) const
{
    // The path starts at 20: a 4-byte length and 16 bytes of fields.
    return DescribeNamed(target, "Device32 ", 20, true);
}
