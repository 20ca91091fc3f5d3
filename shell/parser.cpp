/*
 * Finds token bounds in place, returning pointers into the caller's text and copying nothing.
 */
#include "shell/parser.h"

#include "shell/lexical.h"

int TParser::IsDelimiter(char c) const
{
    return IsDelimiterChar(c);
}

int TParser::IsBlank(char c) const
{
    return IsBlankChar(c);
}

const char* TParser::FindTokenEnd(const char* text) const
{
    const char* p = text;
    bool option = IsSwitchChar(*p);
    if (option)
        while (IsSwitchChar(*p))
            ++p;
    bool quoted = false;
    for (; *p; ++p) {
        // A quote only flips the state and stays in the token; without a closing one the token
        // runs to the terminator.
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (option ? IsBlank(*p) : IsDelimiter(*p)))
            break;
    }
    return p;
}

const char* TParser::SkipSeparators(const char* text) const
{
    if (IsSwitchChar(*text))
        return text;
    while (*text && IsDelimiter(*text))
        ++text;
    return text;
}
