/*
 * Classifies characters and scans text in place for the parsers. Two ideas of blank exist side by
 * side: SkipBlanks and IsBlankText use isspace, while the delimiter functions build on
 * IsBlankChar, which takes in all control codes. MatchKeyword ends with SkipDelimiters, so its
 * caller lands on the next word.
 */
#include "shell/lexical.h"

#include <cctype>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    // The cast keeps high bytes from becoming negative, which isspace does not allow.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

int IsBlankChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || u < 32 || u == 127;
}

int IsDelimiterChar(char c)
{
    return IsBlankChar(c) || c == ',' || c == ';' || c == '=';
}

int IsSwitchChar(char c)
{
    return c == '/';
}

int IsNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127)
        return 0;
    return std::strchr(".\"/\\[]:|<>+=;,", c) == nullptr;
}

int IsBlankText(const char* text)
{
    if (!text)
        return 1;
    for (; *text; ++text)
        if (!IsSpace(*text))
            return 0;
    return 1;
}

const char* SkipBlanks(const char* text)
{
    while (*text && IsSpace(*text))
        ++text;
    return text;
}

char* SkipBlanks(char* text)
{
    return const_cast<char*>(SkipBlanks(const_cast<const char*>(text)));
}

const char* SkipDelimiters(const char* text)
{
    // The terminator counts as a delimiter too, so the test for it is what stops the scan at the
    // end.
    while (*text && IsDelimiterChar(*text))
        ++text;
    return text;
}

char* SkipDelimiters(char* text)
{
    return const_cast<char*>(SkipDelimiters(const_cast<const char*>(text)));
}

void TrimTrailingDelimiters(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && IsDelimiterChar(text[length - 1]))
        text[--length] = 0;
}

char* CopyUnquoted(const char* begin, const char* end)
{
    // Sized for a text without quotes, the longest result possible, plus the terminator.
    char* copy = new char[static_cast<size_t>(end - begin) + 1];
    char* out = copy;
    for (const char* p = begin; p < end; ++p)
        if (*p != '"')
            *out++ = *p;
    *out = 0;
    return copy;
}

int MatchKeyword(const char** text, const char* keyword, int length)
{
    const char* p = *text;
    for (int i = 0; i < length; ++i, ++p) {
        if (!*p || std::toupper(static_cast<unsigned char>(*p)) != std::toupper(static_cast<unsigned char>(keyword[i])))
            return 0;
    }
    // For the keyword ON, "on,x" matches and leaves "x", but "once" and "on/x" do not match.
    if (*p && !IsDelimiterChar(*p))
        return 0;
    *text = SkipDelimiters(p);
    return 1;
}
