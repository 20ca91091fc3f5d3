/*
 * Assembles the byte vectors that become the data of image objects. BuildNamedHeader comes first
 * because it replaces whatever the vector held; AppendFromFile or AppendWholeFile then puts file
 * bytes behind it. These steps report a size they refuse by returning false, so callers can chain
 * them with &&.
 */
#include "shell/system/vorn_build.h"

#include <algorithm>
#include <cstring>

#include "lib/file.h"
#include "kernel/little_endian.h"
#include "shell/system/vorn_object.h"

bool FitsBuild(int64_t size)
{
    return size >= 0 && size <= TVornObject::kMaxBuildSize;
}

void ReadAt(TFile& file, int64_t offset, uint8_t* into, int64_t size)
{
    file.SetPosition(offset);
    // Read in pieces: a read is at most what an int32_t counts.
    for (int64_t done = 0; done < size;) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 20));
        // A failed read just ends the loop and nobody is told; what stays in the target is
        // whatever the caller put there beforehand.
        int32_t read = file.Read(into + done, piece);
        if (read <= 0)
            return;
        done += read;
    }
}

void AppendText(std::vector<uint8_t>& data, const TString& text)
{
    const char* characters = text.GetData();
    data.insert(data.end(), characters, characters + text.GetLength());
    data.push_back(0);
}

TString LastComponent(const TString& path)
{
    const char* text = path.GetData();
    const char* last = text;
    for (const char* c = text; *c; ++c)
        if (*c == '\\' || *c == '/')
            last = c + 1;
    return TString(last);
}

bool ReadFileHead(const char* fileName, uint8_t* into, int32_t size)
{
    // Clearing first gives a file shorter than `size` zeros at its end, so HasMagic compares
    // defined bytes even for an empty file.
    std::memset(into, 0, static_cast<size_t>(size));
    TFile file(fileName);
    if (!file.IsOpen())
        return false;
    file.Read(into, size);
    return true;
}

bool HasMagic(const char* fileName, const char* magic)
{
    uint8_t head[2];
    return ReadFileHead(fileName, head, 2) && head[0] == static_cast<uint8_t>(magic[0]) &&
           head[1] == static_cast<uint8_t>(magic[1]);
}

bool AppendFromFile(TFile& file, int64_t offset, int64_t size, std::vector<uint8_t>& data)
{
    int64_t start = static_cast<int64_t>(data.size());
    if (offset < 0 || size < 0 || !FitsBuild(start + size))
        return false;
    data.resize(static_cast<size_t>(start + size), kFillByte);
    ReadAt(file, offset, data.data() + start, size);
    return true;
}

bool BuildNamedHeader(std::vector<uint8_t>& data, int lengthWidth, const std::vector<uint8_t>& fields,
                      std::initializer_list<TString> texts)
{
    // The length is a placeholder until everything is in. With width 2, four bytes of fields and
    // the texts "C:\A" and "", it becomes 2 + 4 + 5 + 1 = 12.
    data.assign(static_cast<size_t>(lengthWidth), 0);
    data.insert(data.end(), fields.begin(), fields.end());
    for (const TString& text : texts)
        AppendText(data, text);
    uint64_t limit = lengthWidth == 2 ? 0x7FFF : static_cast<uint64_t>(TVornObject::kMaxBuildSize);
    if (data.size() > limit)
        return false;
    PutLittle(data, 0, data.size(), lengthWidth);
    return true;
}

bool AppendWholeFile(TFile& file, std::vector<uint8_t>& data)
{
    return file.IsOpen() && AppendFromFile(file, 0, file.GetSize(), data);
}
