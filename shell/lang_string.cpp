#include "shell/lang_string.h"

#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "kernel/runtime_resources.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Messages come from the running program's own string table.
constexpr uint32_t kOwnModule = 0;
constexpr int kLineBufferSize = 256;
// Bound of a message's line count, so that no index entry can make the
// line numbers overflow.
constexpr int kMaxLines = 1024;

constexpr char kCtrlC = 3;
constexpr char kEscape = 27;

// String resource `id` as a terminated text in `buffer`; its length.
int LoadLine(uint32_t id, char (&buffer)[kLineBufferSize + 1])
{
    int n = LoadStringResource(kOwnModule, id, buffer, kLineBufferSize);
    buffer[n] = 0;
    return n;
}

// Index of `key` in the key table, -1 when it is not there.
int FindKey(const unsigned char* table, int count, char key)
{
    for (int i = 0; i < count; ++i)
        if (table[1 + i] == static_cast<unsigned char>(key))
            return i;
    return -1;
}

} // namespace

TLangString::TLangString() = default;

TLangString::TLangString(int message)
{
    Load(message);
}

TLangString::~TLangString() = default;

void TLangString::Load(int message)
{
    Release();
    char buffer[kLineBufferSize + 1];
    int first = 0, count = 0;
    if (message < 0 || LoadLine(static_cast<uint32_t>(message), buffer) == 0
        || std::sscanf(buffer, "%d,%d", &first, &count) != 2)
        first = count = 0;
    if (first <= 0 || count <= 0 || count > kMaxLines || first > INT32_MAX - count) {
        Printf("MESSAGE #%d", message);
        return;
    }
    for (int line = first; line < first + count; ++line) {
        int n = LoadLine(static_cast<uint32_t>(line), buffer);
        if (n > 0)
            AppendData(buffer, n);
    }
}

void TLangString::LoadTrimmed(int message)
{
    Load(message);
    RemoveCrLf();
}

void TLangString::Format(int message, ...)
{
    TLangString format(message);
    va_list args;
    va_start(args, message);
    VPrintf(format.GetData(), args);
    va_end(args);
}

const char* TLangString::GetKeyTable() const
{
    return GetData();
}

const char* TLangString::GetPromptText() const
{
    const char* text = GetData();
    if (!*text)
        return text;
    size_t skip = 2 * static_cast<size_t>(static_cast<unsigned char>(text[0])) + 1;
    size_t length = std::strlen(text);
    return skip <= length ? text + skip : text + length;
}

int TLangString::Ask(int message, ...)
{
    TLangString prompt(message);
    const unsigned char* table = reinterpret_cast<const unsigned char*>(prompt.GetKeyTable());
    // A table longer than the message counts as none.
    size_t length = std::strlen(prompt.GetData());
    int keys = length > 0 && length >= 2 * static_cast<size_t>(table[0]) + 1 ? table[0] : 0;
    va_list args;
    va_start(args, message);
    VPrintf(prompt.GetPromptText(), args);
    va_end(args);
    WriteConsoleString(GetData());
    int column = 0, row = 0;
    GetCursorPosition(column, row);
    for (;;) {
        uint16_t code = 0;
        if (!WaitForKey(code)) {
            // The input has ended: no key can come, so the prompt is cancelled.
            int i = FindKey(table, keys, kCtrlC);
            if (i < 0)
                i = FindKey(table, keys, kEscape);
            WriteConsoleString("\r\n");
            return i < 0 ? 0 : table[1 + keys + i];
        }
        char key = static_cast<char>(code & 0xFF);
        unsigned char u = static_cast<unsigned char>(key);
        bool printable = u >= 32 && u != 127;
        if (printable)
            WriteConsoleChar(key);
        int i = FindKey(table, keys, key);
        if (i >= 0) {
            WriteConsoleString("\r\n");
            return table[1 + keys + i];
        }
        if (printable) {
            SetCursorPosition(column, row);
            WriteConsoleChar(' ');
            SetCursorPosition(column, row);
        }
    }
}
