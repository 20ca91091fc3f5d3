/*
 * Checks the character classes and scanners that the shell reads command lines with, and the token
 * rules of TParser. The scanners take C strings and return or move a pointer into them, while the
 * trimming works in place and the unquoting makes a copy.
 */
#include "shell/lexical.h"
#include "shell/parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Lexical, CharacterClasses)
{
    // Codes from 128 up become negative where char is signed; they must still not pass for blanks,
    // as a plain "ch <= 32" would let them.
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        bool blank = c <= 32 || c == 127;
        EXPECT_EQ(IsBlankChar(ch), blank ? 1 : 0) << c;
        EXPECT_EQ(IsDelimiterChar(ch), blank || c == ',' || c == ';' || c == '=' ? 1 : 0) << c;
    }
    const char* notNames = ".\"/\\[]:|<>+=;, \x7f";
    for (const char* p = notNames; *p; ++p)
        EXPECT_EQ(IsNameChar(*p), 0) << *p;
    for (const char* p = "aZ09@_-$#\x80\xff"; *p; ++p)
        EXPECT_EQ(IsNameChar(*p), 1) << *p;
}

TEST(Lexical, Scanners)
{
    EXPECT_EQ(IsBlankText(nullptr), 1);
    EXPECT_EQ(IsBlankText(" \t\r\n"), 1);
    EXPECT_EQ(IsBlankText(" x "), 0);
    EXPECT_STREQ(SkipDelimiters(" ,;=x y"), "x y");
    EXPECT_STREQ(SkipBlanks(" \t x"), "x");

    struct Trim {
        const char* text;
        const char* trimmed;
    };
    for (const Trim& t : {Trim{"c:\\bin;d:\\x;", "c:\\bin;d:\\x"}, Trim{";;", ""}, Trim{"a", "a"}}) {
        std::string s = t.text;
        // The text is cut in its own buffer, so s keeps its old size and is compared as a C
        // string. Only the end is cut: the inner semicolon of "c:\bin;d:\x;" stays.
        TrimTrailingDelimiters(s.data());
        EXPECT_STREQ(s.c_str(), t.trimmed);
    }

    struct Unquote {
        const char* text;
        const char* result;
    };
    for (const Unquote& u : {Unquote{"\"a b\"", "a b"}, Unquote{"a\"b", "ab"}, Unquote{"\"\"", ""},
                             Unquote{"x\"y z\"w", "xy zw"}}) {
        // The source is a range with an exclusive end. The copy is an array that the caller owns.
        std::unique_ptr<char[]> copy(CopyUnquoted(u.text, u.text + std::string(u.text).size()));
        EXPECT_STREQ(copy.get(), u.result) << u.text;
    }
}

TEST(Lexical, MatchKeyword)
{
    struct Case {
        const char* text;
        int match;
        const char* rest;
    };
    const Case cases[] = {
        {"errorlevel", 1, ""},
        {"ERRORLEVEL ,x", 1, "x"},
        {"ERRORLEVELX", 0, "ERRORLEVELX"},
        {"ERROR", 0, "ERROR"},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        // On a match p moves past the keyword and the delimiters after it, so "ERRORLEVEL ,x"
        // leaves "x". Without one p must not move, as the caller may try something else there.
        EXPECT_EQ(MatchKeyword(&p, "ERRORLEVEL", 10), c.match) << c.text;
        EXPECT_STREQ(p, c.rest);
    }
}

TEST(Parser, TokenEnds)
{
    struct Case {
        const char* text;
        int length;
    };
    // A comma ends a plain token but not an option: "a,b" stops after 1 character, "/x=a,b c" only
    // at the blank after 6. An unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"abc def", 3},
        {"a,b", 1},
        {"\"a b\" c", 5},
        {"/x=a,b c", 6},
        {"//x y", 3},
        {"/a/b", 4},
        {"a/b c", 3},
        {"\"open", 5},
        {"", 0},
    };
    TParser parser;
    for (const auto& c : cases)
        EXPECT_EQ(parser.FindTokenEnd(c.text) - c.text, c.length) << c.text;
    EXPECT_STREQ(parser.SkipSeparators(",; a"), "a");
    EXPECT_STREQ(parser.SkipSeparators("/x"), "/x");
}

} // namespace
