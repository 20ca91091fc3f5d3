/*
 * Feeds account texts to ParseFtpAccounts and compares the verdict, the entries passed to the
 * callback and the problem text with a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ftpserver/ftp_account.h"

namespace {

// `entries` is the vector the test handed to the parser. The three fields are joined with bars so
// that one string shows where each of them ended.
void Collect(void* entries, const TFtpAccountEntry& entry)
{
    static_cast<std::vector<std::string>*>(entries)->push_back(std::string(entry.user.GetData()) + "|" +
                                                               entry.password.GetData() + "|" + entry.root.GetData());
}

TEST(FtpAccounts, Settings)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> entries;
        const char* problem;
    } cases[] = {
        {"", true, {}, ""},
        {"# only a comment\n\n", true, {}, ""},
        {"a\tb\tc:\\\nx\ty\tc:/pub/\r\n", true, {"a|b|c:\\", "x|y|c:\\pub"}, ""},
        {"a\tb\tc:\\", true, {"a|b|c:\\"}, ""},
        {"a\tb\tc:\\\n\tb\tc:\\\n", false, {}, "line 2 has an empty"},
        {"a\t\tc:\\\n", false, {}, "line 1 has an empty"},
        {"a\tb\t\n", false, {}, "line 1 has an empty"},
        {"a b c:\\\n", false, {}, "line 1 needs"},
        {"a\tb\tc:\\\td\n", false, {}, "line 1 needs"},
        {"a\tb\tpub\n", false, {}, "line 1 has a root"},
        {"a\tb\tc:\\..\n", false, {}, "line 1 has a root"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> entries;
        TString problem;
        int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(ParseFtpAccounts(c.text, length, Collect, &entries, problem), c.ok) << c.text;
        EXPECT_EQ(entries, c.entries) << c.text;
        // An empty expected problem is found in any text, so the successful cases do not check the
        // message.
        EXPECT_NE(std::string(problem.GetData()).find(c.problem), std::string::npos) << problem.GetData();
    }
}

} // namespace
