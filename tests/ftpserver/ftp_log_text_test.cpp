/*
 * Checks that FtpLogText makes a client's line harmless to print: control bytes and malformed
 * UTF-8 become \xNN, while readable text and the final line end pass through.
 */
#include <gtest/gtest.h>

#include <string>

#include "ftpserver/ftp_log_text.h"

namespace {

TEST(FtpLogText, ControlBytesAreEscaped)
{
    // Only a line end at the very end is kept, so "a\r\r\n" escapes its first CR. Some literals
    // are split before "31m" because a hex escape would swallow the digits. The last row holds an
    // overlong form, a surrogate and a value above U+10FFFF, none of which is valid UTF-8.
    struct Case {
        const char* line;
        const char* logged;
    } cases[] = {
        {"USER alice\r\n", "USER alice\r\n"},
        {"USER alice\n", "USER alice\n"},
        {"RETR a\\b.txt\r\n", "RETR a\\b.txt\r\n"},
        {"USER \x1b[2J\x1b]0;title\x07x\r\n", "USER \\x1B[2J\\x1B]0;title\\x07x\r\n"},
        {"USER a\rb\r\n", "USER a\\x0Db\r\n"},
        {"USER a\r\r\n", "USER a\\x0D\r\n"},
        {"USER \t\x7f\r\n", "USER \\x09\\x7F\r\n"},
        {"USER a\nb", "USER a\\x0Ab"},
        {"USER tail", "USER tail"},
        {"\r\n", "\r\n"},
        {"", ""},
        // Valid UTF-8 stays readable; its encoded C1 controls do not.
        {"RETR \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\r\n", "RETR \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\r\n"},
        {"USER \xc2\x9b" "31m\r\n", "USER \\xC2\\x9B31m\r\n"},
        {"USER \xc2\xa0\r\n", "USER \xc2\xa0\r\n"},
        // Bytes that form no UTF-8 (8-bit controls, stray or cut sequences).
        {"USER \x9b" "31m\r\n", "USER \\x9B31m\r\n"},
        {"USER \xe9t\xe9\r\n", "USER \\xE9t\\xE9\r\n"},
        {"USER \xe2\x82\r\n", "USER \\xE2\\x82\r\n"},
        {"USER \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80\r\n",
         "USER \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FtpLogText(c.line).GetData()), c.logged) << c.line;
    // A null line gives an empty text.
    EXPECT_EQ(FtpLogText(nullptr).GetLength(), 0);
}

} // namespace
