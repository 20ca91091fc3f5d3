#include "ftpserver/ftp_log_text.h"

#include <cstring>

namespace {

// Length (2 to 4) of the well-formed UTF-8 sequence at `s`, 0 when the bytes
// there form none. Stops at the first byte that does not fit, so it never
// reads past the terminating NUL.
int Utf8Length(const unsigned char* s)
{
    unsigned char low = 0x80, high = 0xBF;
    int length;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        length = 2;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        length = 3;
        low = s[0] == 0xE0 ? 0xA0 : 0x80;
        high = s[0] == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        length = 4;
        low = s[0] == 0xF0 ? 0x90 : 0x80;
        high = s[0] == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s[1] < low || s[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

void AppendEscaped(TString& text, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    text.AppendData(escaped, 4);
}

} // namespace

TString FtpLogText(const char* line)
{
    TString text;
    if (!line)
        return text;
    size_t end = std::strlen(line);
    // The line end that the client sent is kept.
    size_t body = end;
    if (body > 0 && line[body - 1] == '\n') {
        --body;
        if (body > 0 && line[body - 1] == '\r')
            --body;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    for (size_t i = 0; i < body;) {
        unsigned char byte = bytes[i];
        if (byte >= 0x20 && byte < 0x7F) {
            text.AppendChar(static_cast<char>(byte));
            ++i;
            continue;
        }
        // A valid sequence holds no byte below 0x80, so it ends before the line end.
        int length = byte >= 0x80 ? Utf8Length(bytes + i) : 0;
        bool c1 = length == 2 && byte == 0xC2 && bytes[i + 1] <= 0x9F;
        if (length > 0 && !c1) {
            text.AppendData(line + i, length);
            i += static_cast<size_t>(length);
        } else {
            AppendEscaped(text, byte);
            ++i;
        }
    }
    text.AppendData(line + body, static_cast<int32_t>(end - body));
    return text;
}
