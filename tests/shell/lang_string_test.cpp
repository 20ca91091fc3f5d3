/*
 * Checks the message texts of the shell through TLangString. A message number is turned into text
 * by the constructor, Format or LoadTrimmed and read back with GetData. Messages that ask a
 * question also carry a table of keys, which GetKeyTable returns apart from the text of
 * GetPromptText.
 */
#include "shell/lang_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LangString, Load)
{
    struct Case {
        int message;
        const char* text;
    };
    // Loading leaves a %s in the text as it is. A number without a message, negative ones
    // included, gives "MESSAGE #" and the number instead of an empty text.
    const Case cases[] = {
        {1, "Invalid switch. - /%s\r\n"},
        {3, "MESSAGE #3"},
        {4000, "MESSAGE #4000"},
        {-1, "MESSAGE #-1"},
        {146, "Internal commands available:\r\n"},
        {201, "Quits the Halvix command shell unless loaded with /P.\r\n\r\nEXIT\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TLangString(c.message).GetData(), c.text) << c.message;
}

TEST(LangString, FormatTakesArgumentsAsData)
{
    TLangString s;
    // The argument holds format characters itself and must come out unchanged.
    s.Format(16, "%s%n");
    EXPECT_STREQ(s.GetData(), "Bad command or filename - \"%s%n\".\r\n");
    TLangString trimmed;
    trimmed.LoadTrimmed(31);
    EXPECT_STREQ(trimmed.GetData(), "Syntax error.");
}

TEST(LangString, PromptTables)
{
    struct Case {
        int message;
        std::string keys;
        std::string codes;
        const char* prompt;
    };
    // Position i of keys belongs to position i of codes: in message 112 Enter (\r) gives 1 like Y,
    // and \x03 gives 4 like Q.
    const Case cases[] = {
        {109, "YyNn\r\n\x03", "\x01\x01\x02\x02\x02\x02\x02", "All files in '%s' will be deleted!\r\nAre you sure (Y/N)? "},
        {112, "YyNnAaQq\x03\r\x1b", "\x01\x01\x02\x02\x03\x03\x04\x04\x04\x01\x02", "Overwrite '%s' (Yes/No/All/Quit) ? "},
        {113, "YyNnAaQq\x03\r\x1b", "\x01\x01\x02\x02\x03\x03\x04\x04\x04\x01\x02", "Delete '%s' (Yes/No/All/Quit) ? "},
        {253, "YyNn\r\x03\x1b", "\x01\x01\x02\x02\x02\x02\x02", "Delete (Yes/No) ? "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TLangString s(c.message);
        const char* table = s.GetKeyTable();
        // The table is a count n, then n keys, then n codes. The cast keeps a count above 127 from
        // turning negative where char is signed.
        size_t n = static_cast<unsigned char>(table[0]);
        ASSERT_EQ(n, c.keys.size());
        EXPECT_EQ(std::string(table + 1, n), c.keys);
        EXPECT_EQ(std::string(table + 1 + n, n), c.codes);
        EXPECT_STREQ(s.GetPromptText(), c.prompt);
    }
    // Without a loaded message the prompt is an empty string, not null.
    TLangString empty;
    EXPECT_STREQ(empty.GetPromptText(), "");
}

} // namespace
