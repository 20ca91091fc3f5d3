/*
 * Builds the data of objects that each come from one file, and reads their names back for display.
 * Every LoadFile specialisation puts its header fields into a vector, appends the file's contents
 * and hands both the vector and the success flag to TakeData. The Describe methods find the name
 * at a fixed offset, so they depend on the field widths that LoadFile writes.
 */
#include "shell/system/vorn_file_objects.h"

#include <cstring>

#include "lib/file.h"
#include "kernel/little_endian.h"
#include "shell/system/vorn_build.h"

namespace {

constexpr int32_t kLongModeHeaderSize = 18;

// `count` bytes of `text` from `offset`, padded with blanks.
void PutPadded(std::vector<uint8_t>& data, size_t offset, const char* text, size_t length, size_t count)
{
    // Text longer than the field is cut and shorter text is filled up: "README" in a field of 8
    // gets two blanks.
    for (size_t i = 0; i < count; ++i)
        data[offset + i] = i < length ? static_cast<uint8_t>(text[i]) : ' ';
}

// At most `count` characters of the data, up to the first blank (or NUL).
TString PaddedText(const uint8_t* data, int32_t count)
{
    int32_t length = 0;
    while (length < count && data[length] != ' ' && data[length] != 0)
        ++length;
    return TString(reinterpret_cast<const char*>(data), length);
}

} // namespace

TVornFontObject::TVornFontObject(const TVornSource& source)
    : TVornObject(kType, source)
{
    if (source.IsDescription())
        TVornObject::LoadFile(source.m_word);
}

TString& TVornFontObject::Describe(TString& target) const
{
    return target = "Font";
}

template <> int TVornOldFileObject::LoadFile(const char* path)
{
    TFile file(path);
    TString name = LastComponent(path);
    const char* text = name.GetData();
    // The first dot divides the name, so "ARCHIVE.TAR.GZ" is stored as "ARCHIVE" and "TAR".
    const char* dot = std::strchr(text, '.');
    size_t nameLength = dot ? static_cast<size_t>(dot - text) : std::strlen(text);
    // Bytes that are not set below keep the fill value: 12 to 21, 26 and 27.
    std::vector<uint8_t> data(32, kFillByte);
    PutPadded(data, 0, text, nameLength, 8);
    PutPadded(data, 8, dot ? dot + 1 : "", dot ? std::strlen(dot + 1) : 0, 3);
    data[11] = 0;
    PutLittle(data, 22, 0, 4);
    PutLittle(data, 28, static_cast<uint32_t>(file.GetSize()), 4);
    return TakeData(data, AppendWholeFile(file, data));
}

template <> TString& TVornOldFileObject::Describe(TString& target) const
{
    // Both parts are capped by the header's real length, so a 9-byte header gives up to eight
    // characters of name and one of extension, and nothing is read beyond it.
    int32_t length = GetHeaderLength();
    target = "File ";
    target += PaddedText(GetHeader(), std::min(length, 8));
    target += ".";
    if (length > 8)
        target += PaddedText(GetHeader() + 8, std::min(length - 8, 3));
    return target;
}

template <> int TVornFileObject::LoadFile(const char* path)
{
    TFile file(path);
    TDateTime time = file.GetTime();
    // These fields take 4 + 4 + 4 + 1 = 13 bytes. Behind the 4-byte length they put the name at
    // 17, the offset Describe uses.
    std::vector<uint8_t> fields;
    AppendLittle(fields, time.GetRawLow(), 4);
    AppendLittle(fields, time.GetRawHigh(), 4);
    AppendLittle(fields, static_cast<uint32_t>(file.GetSize()), 4);
    AppendLittle(fields, 0, 1);
    std::vector<uint8_t> data;
    return TakeData(data, file.IsOpen() && BuildNamedHeader(data, 4, fields, {LastComponent(path)}) &&
                              AppendWholeFile(file, data));
}

template <> TString& TVornFileObject::Describe(TString& target) const
{
    return DescribeNamed(target, "File ", 17, false);
}

template <> int TVornLongModeObject::LoadFile(const char* path)
{
    TFile file(path);
    uint8_t header[kLongModeHeaderSize] = {};
    if (!file.IsOpen() || file.Read(header, kLongModeHeaderSize) < 2 || header[0] != 'V' || header[1] != 'n') {
        std::vector<uint8_t> none;
        return TakeData(none, false);
    }
    // The 16 bytes after the magic are kept unchanged, which puts the path at 4 + 16 = 20.
    std::vector<uint8_t> fields(header + 2, header + kLongModeHeaderSize);
    // The body runs from p2 (a signed offset) to the end of the file.
    int64_t start = static_cast<int32_t>(ReadLe32(header + 6));
    // A body start past the end of the file makes the remaining size negative: 1000 - 1200 = -200.
    // AppendFromFile refuses that as well as a negative start; a start equal to the file size
    // gives an empty body.
    std::vector<uint8_t> data;
    // An empty arguments text follows the name, as in the other driver headers.
    return TakeData(data, BuildNamedHeader(data, 4, fields, {path, ""}) &&
                              AppendFromFile(file, start, file.GetSize() - start, data));
}

template <> TString& TVornLongModeObject::Describe(TString& target) const
{
    return DescribeNamed(target, "LongMode ", 20, false);
}

template <> int TVornRealTimeObject::LoadFile(const char* path)
{
    TFile file(path);
    std::vector<uint8_t> data;
    // Unlike the length in BuildNamedHeader, this one leaves out its own four bytes: a 1000-byte
    // file stores 1000 and gives 1004 bytes of data.
    AppendLittle(data, static_cast<uint32_t>(file.GetSize()), 4);
    return TakeData(data, HasMagic(path, "ze") && AppendWholeFile(file, data));
}

template <> TString& TVornRealTimeObject::Describe(TString& target) const
{
    return target = "RealTime";
}

template <> int TVornServerObject::LoadFile(const char* path)
{
    TFile file(path);
    TString name = LastComponent(path);
    const char* exe = name.FindText(".exe");
    std::vector<uint8_t> data;
    // A name without ".exe" is refused. File words from a description arrive here already
    // lower-cased by TakeWord.
    if (!exe)
        return TakeData(data, false);
    // The distance to the match is the length to keep: 5 for "print.exe", giving "print".
    TString program(name.GetData(), static_cast<int32_t>(exe - name.GetData()));
    std::vector<uint8_t> fields;
    AppendLittle(fields, static_cast<uint32_t>(file.GetSize()), 4);
    return TakeData(data, file.IsOpen() && BuildNamedHeader(data, 4, fields, {program}) && AppendWholeFile(file, data));
}

template <> TString& TVornServerObject::Describe(TString& target) const
{
    // The name follows the 4-byte length and the 4-byte file size.
    return DescribeNamed(target, "Server ", 8, false);
}
