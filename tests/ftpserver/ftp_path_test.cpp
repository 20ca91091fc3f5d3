/*
 * Checks the path arithmetic that keeps clients below their root. ResolveFtpFile and
 * ResolveFtpDirectory turn a current directory and an argument into a relative path, which starts
 * with "/" and has backslashes between its parts. FtpFullPath then joins that form to a root as
 * NormalizeFtpRoot leaves it, and FtpShownDirectory turns it back into forward slashes.
 */
#include <gtest/gtest.h>

#include "ftpserver/ftp_path.h"

namespace {

TEST(FtpPath, FileArguments)
{
    // A leading slash does not restart at the root here: "/x" in "/docs" gives "/docs\x". Each
    // ".." removes one part, so in "sub/../../x" from "/" the second one finds nothing to remove
    // and the path is refused. Three dots are an ordinary name.
    struct Case {
        const char* current;
        const char* argument;
        bool ok;
        const char* relative;
    } cases[] = {
        {"/", "a.txt", true, "/a.txt"},
        {"/docs", ".x", true, "/docs\\.x"},
        {"/docs", "/x", true, "/docs\\x"},
        {"/docs", "\\x", true, "/docs\\x"},
        {"/docs\\old", "../y", true, "/docs\\y"},
        {"/docs", "sub\\..\\z", true, "/docs\\z"},
        {"/", "sub/../../x", false, ""},
        {"/", "..\\x", false, ""},
        {"/docs", "../../x", false, ""},
        {"/", "./a//b/", true, "/a\\b"},
        {"/", "c:\\x", false, ""},
        {"/", "", true, "/"},
        {"/", "...", true, "/..."},
    };
    for (const Case& c : cases) {
        TString relative;
        EXPECT_EQ(ResolveFtpFile(TString(c.current), c.argument, relative), c.ok) << c.current << " " << c.argument;
        // After a refusal the content of `relative` is not checked.
        if (c.ok) {
            EXPECT_STREQ(relative.GetData(), c.relative) << c.argument;
        }
    }
}

TEST(FtpPath, DirectoryArguments)
{
    // Unlike for files, a leading slash starts at the root: "/docs" in "/docs\old" gives "/docs".
    // Climbing exactly to the root is allowed: "a/../.." in "/docs" removes a and then docs. One
    // more ".." is refused.
    struct Case {
        const char* current;
        const char* argument;
        bool ok;
        const char* relative;
    } cases[] = {
        {"/", "docs", true, "/docs"},
        {"/docs", "old", true, "/docs\\old"},
        {"/docs", "docs", true, "/docs\\docs"},
        {"/docs\\old", "/docs", true, "/docs"},
        {"/docs", "\\", true, "/"},
        {"/docs", "..", true, "/"},
        {"/docs\\old", "../..", true, "/"},
        {"/docs\\old", "..\\x", true, "/docs\\x"},
        {"/docs", ".hidden", true, "/docs\\.hidden"},
        {"/", "..", false, ""},
        {"/", "/..", false, ""},
        {"/docs", "a/../..", true, "/"},
        {"/docs", "a/../../..", false, ""},
    };
    for (const Case& c : cases) {
        TString relative;
        EXPECT_EQ(ResolveFtpDirectory(TString(c.current), c.argument, relative), c.ok) << c.current << " " << c.argument;
        if (c.ok) {
            EXPECT_STREQ(relative.GetData(), c.relative) << c.argument;
        }
    }
}

TEST(FtpPath, ParentShownAndFull)
{
    EXPECT_STREQ(FtpParentDirectory(TString("/docs\\old")).GetData(), "/docs");
    EXPECT_STREQ(FtpParentDirectory(TString("/docs")).GetData(), "/");
    // The root is its own parent, whereas the argument ".." at the root is refused above.
    EXPECT_STREQ(FtpParentDirectory(TString("/")).GetData(), "/");
    EXPECT_STREQ(FtpShownDirectory(TString("/docs\\old")).GetData(), "/docs/old");
    EXPECT_STREQ(FtpFullPath(TString("c:\\"), TString("/")).GetData(), "c:\\");
    EXPECT_STREQ(FtpFullPath(TString("c:\\pub"), TString("/a\\b")).GetData(), "c:\\pub\\a\\b");
    // A drive root already ends in a backslash, so none is added; "c:\pub" above needs one.
    EXPECT_STREQ(FtpFullPath(TString("c:\\"), TString("/a")).GetData(), "c:\\a");
}

TEST(FtpPath, Roots)
{
    // A root needs a drive letter, whose case is kept. A bare drive gains its backslash, while a
    // longer path loses the trailing one. Dots are resolved, and climbing above the drive is
    // refused.
    struct Case {
        const char* root;
        bool ok;
        const char* normalized;
    } cases[] = {
        {"c:\\", true, "c:\\"},       {"c:", true, "c:\\"},           {"C:/pub/", true, "C:\\pub"},
        {"c:\\pub\\.\\x\\..", true, "c:\\pub"}, {"c:\\..", false, ""}, {"\\pub", false, ""},
        {"", false, ""},             {"1:\\", false, ""},
    };
    for (const Case& c : cases) {
        TString normalized;
        EXPECT_EQ(NormalizeFtpRoot(c.root, normalized), c.ok) << c.root;
        if (c.ok) {
            EXPECT_STREQ(normalized.GetData(), c.normalized) << c.root;
        }
    }
}

} // namespace
