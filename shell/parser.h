#pragma once

// The lexical base of the commands: which characters separate words and
// where a token ends. A derived class that changes IsDelimiter changes its
// own tokens.
class TParser {
public:
    virtual ~TParser() = default;
    virtual int IsDelimiter(char c) const;
    virtual int IsBlank(char c) const;

    // The end of the token at `text`. An option token ("/" first) runs over
    // its leading "/" characters and ends at the first blank; any other token
    // ends at the first delimiter. Double-quoted parts never end a token.
    const char* FindTokenEnd(const char* text) const;
    // The first character at or after `text` that is no delimiter; a text
    // that starts with "/" is returned as it is.
    const char* SkipSeparators(const char* text) const;
};
