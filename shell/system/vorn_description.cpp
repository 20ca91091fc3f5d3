#include "shell/system/vorn_image.h"

#include <cstring>
#include <vector>

#include "kernel/runtime_io.h"
#include "lib/file.h"
#include "lib/path_name.h"
#include "shell/system/vorn_build.h"
#include "shell/system/vorn_device_objects.h"
#include "shell/system/vorn_file_objects.h"
#include "shell/system/vorn_text_objects.h"

// Building an image from a text description: one object a line, a keyword,
// separators and the keyword's value. Blanks, the byte 0x08 and "=" separate
// (a tab does not).

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\x08' || c == '=';
}

// The word at the start of the text, lower-cased; `rest` is set past the
// separators after it.
TString TakeWord(const char* text, const char** rest)
{
    const char* end = text;
    while (*end && !IsSeparator(*end))
        ++end;
    TString word(text, static_cast<int32_t>(end - text));
    word.Lower();
    while (IsSeparator(*end))
        ++end;
    *rest = end;
    return word;
}

// Writes "<prefix><text>>\r\n" to standard output; the text is data.
void Report(const char* prefix, const char* text)
{
    TString line(prefix);
    line += text;
    line += ">\r\n";
    RtWrite(1, line.GetData(), static_cast<size_t>(line.GetLength()));
}

struct TKeyword {
    const char* name;
    uint16_t type;
    bool wholeValue; // built from the whole value text instead of the file word
};

constexpr TKeyword kKeywords[] = {
    {"kernel", TVornKernelObject::kType, false},   {"shutdown", TVornShutdownObject::kType, false},
    {"longmode", TVornLongModeObject::kType, false}, {"realtime", TVornRealTimeObject::kType, false},
    {"font", TVornFontObject::kType, false},       {"file", TVornFileObject::kType, false},
    {"server", TVornServerObject::kType, false},   {"run", TVornCommandObject::kType, true},
    {"set", TVornSetObject::kType, true},          {"path", TVornPathObject::kType, true},
};

// A driver of the first kind whose probe knows the file, null for none.
TVornObject* CreateDevice(const char* fileWord, const char* arguments)
{
    TString fullPath = TPathName(fileWord).GetFullPath();
    const char* path = fullPath.GetData();
    uint16_t type = TVornDosDeviceBaseObject::Probe(path)  ? TVornDosDeviceObject::kType
                    : TVornDevice16BaseObject::Probe(path) ? TVornDevice16Object::kType
                    : TVornDevice32BaseObject::Probe(path) ? TVornDevice32Object::kType
                                                           : 0;
    return type ? CreateVornObject(type, TVornSource::FromDescription(path, arguments)) : nullptr;
}

} // namespace

void TVornImage::AddByKeyword(const char* keyword, const char* value)
{
    const char* arguments = "";
    TString fileWord = TakeWord(value, &arguments);
    TVornObject* object = nullptr;
    if (std::strcmp(keyword, "device") == 0)
        object = CreateDevice(fileWord.GetData(), arguments);
    for (const TKeyword& entry : kKeywords)
        if (std::strcmp(keyword, entry.name) == 0)
            object = CreateVornObject(entry.type, TVornSource::FromDescription(entry.wholeValue ? value : fileWord.GetData()));
    if (!object) {
        Report("Unknown command <", keyword);
    } else if (object->GetSize() == 0) {
        Report("Cannot find <", fileWord.GetData());
        delete object;
    } else {
        AddObject(object);
    }
}

void TVornImage::AddDescriptionLine(const char* line)
{
    const char* value = "";
    TString keyword = TakeWord(line, &value);
    if (keyword.GetLength() > 0 || *value)
        AddByKeyword(keyword.GetData(), value);
}

void TVornImage::LoadDescription(const char* path)
{
    TFile file(path);
    std::vector<uint8_t> bytes;
    if (!AppendWholeFile(file, bytes))
        return;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    size_t size = bytes.size();
    // Each line is taken whole, whatever its length; a NUL ends a line too.
    for (size_t position = 0; position < size;) {
        while (position < size && std::strchr("\r\n \x08", text[position]) && text[position] != 0)
            ++position;
        if (position >= size)
            break;
        size_t end = position;
        while (end < size && text[end] != 0 && text[end] != '\r' && text[end] != '\n')
            ++end;
        AddDescriptionLine(std::string(text + position, end - position).c_str());
        position = end + 1;
    }
}
