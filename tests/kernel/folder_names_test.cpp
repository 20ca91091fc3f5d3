/*
 * Checks how drive paths are matched to host names: an exact spelling wins, otherwise case is
 * ignored, and the answer has the host's spelling. The resolver keeps folder listings between
 * lookups, so many tests first look a name up, then change the folder through the kernel or
 * directly on the host, and look again. A listing that has gone stale shows up as a wrong name or
 * a wrong "-".
 */
#include "kernel/directories.h"
#include "kernel/drives.h"
#include "kernel/files.h"
#include "kernel/path_resolver.h"

#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Drive c: on a fresh folder with c:\box holding a few files.
class FolderNamesTest : public TempMachine {
protected:
    void SetUp() override
    {
        WriteHost("box/Alpha.txt", "a");
        WriteHost("box/beta.txt", "b");
        UseMachine("drive.c = c\n");
    }

    // The host name the path resolves to below the root, "-" when its last
    // component does not exist and "<failed>" when it does not resolve.
    static std::string Resolved(const char* vornPath)
    {
        HostPath path;
        if (!ResolveVornPath(vornPath, path))
            return "<failed>";
        // A missing last component is not a failure, since a caller may be about to create it; a
        // missing folder before it is.
        return path.exists ? path.relative : "-";
    }
};

} // namespace

TEST_F(FolderNamesTest, ExactNamesFirstThenIgnoringCase)
{
    WriteHost("box/BETA.TXT", "B");
    struct Case {
        const char* vorn;
        const char* host;
    };
    // With beta.txt and BETA.TXT side by side, each exact spelling must find its own file. The
    // last case fails because a file stands where a folder is needed.
    const Case cases[] = {
        {"c:\\box\\Alpha.txt", "box/Alpha.txt"},
        {"c:\\BOX\\alpha.TXT", "box/Alpha.txt"},
        {"c:\\box\\BETA.TXT", "box/BETA.TXT"},
        {"c:\\box\\beta.txt", "box/beta.txt"},
        {"c:\\box\\gamma.txt", "-"},
        {"c:\\Box\\..\\box\\ALPHA.txt", "box/Alpha.txt"},
        {"c:\\nowhere\\x", "<failed>"},
        {"c:\\box\\Alpha.txt\\x", "<failed>"},
    };
    for (int round = 0; round < 2; ++round) { // the second round uses the kept listing
        for (const Case& c : cases)
            EXPECT_EQ(Resolved(c.vorn), c.host) << c.vorn << " round " << round;
    }
}

TEST_F(FolderNamesTest, NamesCreatedHereAreFoundIgnoringCaseAtOnce)
{
    // This lookup comes first on purpose: it has the folder read while gamma.txt does not exist,
    // so the create below must bring the kept listing up to date.
    ASSERT_EQ(Resolved("c:\\box\\GAMMA.TXT"), "-");
    for (const char* name : {"c:\\box\\gamma.txt", "c:\\box\\Delta.txt"}) {
        uint16_t handle = 0;
        ASSERT_TRUE(CreateFile(name, 0, handle)) << name;
        ASSERT_TRUE(CloseFile(handle));
    }
    EXPECT_EQ(Resolved("c:\\box\\GAMMA.TXT"), "box/gamma.txt");
    EXPECT_EQ(Resolved("c:\\box\\delta.TXT"), "box/Delta.txt");
    // Creating the upper-case name again opens the file already there.
    uint16_t handle = 0;
    ASSERT_TRUE(CreateFile("c:\\box\\GAMMA.TXT", 0, handle));
    ASSERT_TRUE(CloseFile(handle));
    // Alpha, beta, gamma and Delta make four; a fifth entry would mean that GAMMA.TXT was created
    // as a separate file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("box")), fs::directory_iterator()), 4);
}

TEST_F(FolderNamesTest, ChangesMadeOutsideAreSeen)
{
    ASSERT_EQ(Resolved("c:\\box\\EPSILON"), "-");
    // These changes bypass the kernel calls, so nothing tells the resolver about them; the very
    // next lookup must still notice.
    WriteHost("box/Epsilon", "e");
    EXPECT_EQ(Resolved("c:\\box\\EPSILON"), "box/Epsilon");
    fs::remove(Host("box/Epsilon"));
    EXPECT_EQ(Resolved("c:\\box\\EPSILON"), "-");
    fs::rename(Host("box/Alpha.txt"), Host("box/ALPHA.bak"));
    EXPECT_EQ(Resolved("c:\\box\\alpha.txt"), "-");
    EXPECT_EQ(Resolved("c:\\box\\alpha.bak"), "box/ALPHA.bak");
}

TEST_F(FolderNamesTest, DirectoriesCreatedHereAreFoundIgnoringCase)
{
    ASSERT_EQ(Resolved("c:\\box\\SUB\\x"), "<failed>");
    ASSERT_TRUE(CreateDirectory("c:\\box\\Sub"));
    // The result moves from "<failed>" to "-": the folder is now found ignoring case, and only x
    // is missing.
    EXPECT_EQ(Resolved("c:\\box\\SUB\\x"), "-");
    EXPECT_EQ(Resolved("c:\\box\\sub"), "box/Sub");
}

TEST_F(FolderNamesTest, NamesRemovedAndRenamedHereStayTrue)
{
    ASSERT_EQ(Resolved("c:\\box\\ALPHA.TXT"), "box/Alpha.txt"); // the folder's listing is kept
    ASSERT_TRUE(DeleteFile("c:\\box\\alpha.txt"));
    EXPECT_EQ(Resolved("c:\\box\\ALPHA.TXT"), "-");

    WriteHost("box/one.tmp", "1");
    WriteHost("box/two.tmp", "2");
    ASSERT_EQ(Resolved("c:\\box\\ONE.TMP"), "box/one.tmp");
    // The target is found ignoring case and keeps its host name beta.txt, while the source name
    // disappears. The second call covers a target name that is new to the folder.
    ASSERT_TRUE(ReplaceFile("c:\\box\\one.tmp", "c:\\box\\BETA.TXT"));
    ASSERT_TRUE(ReplaceFile("c:\\box\\two.tmp", "c:\\box\\Gamma.txt"));
    const std::pair<const char*, const char*> after[] = {
        {"c:\\box\\ONE.TMP", "-"},
        {"c:\\box\\TWO.TMP", "-"},
        {"c:\\box\\beta.TXT", "box/beta.txt"},
        {"c:\\box\\GAMMA.TXT", "box/Gamma.txt"},
    };
    for (const auto& [vorn, host] : after)
        EXPECT_EQ(Resolved(vorn), host) << vorn;
    EXPECT_EQ(ReadHost("box/beta.txt"), "1");

    // Two spellings of one name: when the one found goes, the other is found.
    WriteHost("box/Pair", "first");
    WriteHost("box/pAIR", "second");
    std::string found = Resolved("c:\\box\\PAIR");
    // Neither spelling is an exact match for PAIR, so either may be found, and the rest of the
    // test follows whichever it was.
    ASSERT_TRUE(found == "box/Pair" || found == "box/pAIR") << found;
    ASSERT_TRUE(DeleteFile(("c:\\" + found).c_str()));
    EXPECT_EQ(Resolved("c:\\box\\PAIR"), found == "box/Pair" ? "box/pAIR" : "box/Pair");
    ASSERT_TRUE(DeleteFile("c:\\box\\PAIR"));
    EXPECT_EQ(Resolved("c:\\box\\PAIR"), "-");
}
