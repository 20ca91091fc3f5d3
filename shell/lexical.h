#pragma once

// Character classes and small scanners shared by the shell's parsers.

// A blank or control character: space, tab, the codes 0 to 31 and 127.
int IsBlankChar(char c);
// A blank, a control character, or one of ",;=".
int IsDelimiterChar(char c);
// The option mark "/".
int IsSwitchChar(char c);
// A character of a command name: above 32 (high bytes count), not 127 and
// none of . " / \ [ ] : | < > + = ; ,
int IsNameChar(char c);
// 1 for a null or empty text or one made only of white space.
int IsBlankText(const char* text);

// The first character that is not white space.
const char* SkipBlanks(const char* text);
char* SkipBlanks(char* text);
// The first character that is not a delimiter.
const char* SkipDelimiters(const char* text);
char* SkipDelimiters(char* text);
// Cuts the trailing delimiters off by writing a terminator.
void TrimTrailingDelimiters(char* text);
// A new heap text (free it with delete[]) of [begin, end) with double-quote
// pairs removed; an unpaired double quote is dropped too.
char* CopyUnquoted(const char* begin, const char* end);
// 1 when `*text` starts with the keyword (case-insensitive, `length`
// characters) followed by the end or by delimiters, which are skipped:
// `*text` then points past them. Else 0 and `*text` is unchanged.
int MatchKeyword(const char** text, const char* keyword, int length);
