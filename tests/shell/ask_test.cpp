/*
 * Feeds key presses into the keyboard buffer and checks which answer TLangString::Ask makes of
 * them. Each case types its keys first, because Ask reads them while it runs.
 */
#include "shell/lang_string.h"

#include "kernel/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Key presses as a pipe delivers them, one byte a key.
void Type(const std::string& keys)
{
    // Drops keys that an earlier case left unread.
    FlushKeyboard();
    FeedKeyboardBytes(reinterpret_cast<const uint8_t*>(keys.data()), keys.size(), false);
}

TEST(LangStringAsk, AnswersByTheKeyTable)
{
    struct Case {
        int message;
        std::string keys;
        int result;
    };
    // Enter depends on the message, 1 for 112 but 2 for 109. Keys without a meaning are skipped,
    // so "xZ?n" answers as "n".
    const Case cases[] = {
        {112, "Y", 1},
        {112, "y", 1},
        {112, "n", 2},
        {112, "A", 3},
        {112, "q", 4},
        {112, "\x03", 4},
        {112, "\r", 1},
        {112, "\x1b", 2},
        {112, "xZ?n", 2},
        {109, "\r", 2},
        {109, "Y", 1},
        {253, "\x1b", 2},
        {253, "y", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.keys);
        Type(c.keys);
        TLangString prompt;
        EXPECT_EQ(prompt.Ask(c.message, "file.txt"), c.result);
    }
}

TEST(LangStringAsk, ReceivesTheFormattedPrompt)
{
    Type("N");
    TLangString prompt;
    EXPECT_EQ(prompt.Ask(113, "%s.txt"), 2);
    // The "%s" inside the argument must come out as plain text.
    EXPECT_STREQ(prompt.GetData(), "Delete '%s.txt' (Yes/No/All/Quit) ? ");
}

} // namespace
