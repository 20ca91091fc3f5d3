/*
 * Checks path names as text and the file operations built on them against real host folders. A
 * test names files by Vorn paths, lets TPathName work on them, and then looks at the result
 * through the host's own file system with Host and ReadHost. The text tests are tables of input
 * and exact result. The tests of failing copies make one kernel call fail, or raise a break, and
 * then compare contents and folder listings with what was there before. Names without a drive
 * resolve against c:\work, which SetUp makes current.
 */
#include "lib/path_name.h"

#include "kernel/console_break.h"
#include "kernel/drives.h"
#include "kernel/service.h"
#include "lib/file.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives c: and d: on fresh temporary folders; c:\work is the current
// directory and holds a.txt ("alpha").
class PathNameTest : public TempMachine {
protected:
    // The folders have to exist and the drives have to be mapped before c:\work can become the
    // current directory. The folder outside lies beside the folders of both drives, not within
    // either.
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "work");
        fs::create_directories(m_base / "d");
        fs::create_directories(m_base / "outside");
        WriteHost("work/a.txt", "alpha");
        UseMachine("drive.c = c\ndrive.d = d\n");
        ASSERT_TRUE(SetCurrentDirectory("c:\\work"));
    }
};

// Returns a copy of the characters, so the text outlives a temporary TString in the same
// expression.
std::string Text(const TString& s) { return s.GetData(); }

// The names in a host folder, sorted.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration promises no order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Construction expands only a text that is wholly "." or a drive, with or without a dot after it:
// "c:" becomes "c:\work", while "c:foo" and ".." stay as given. The letter keeps its case, so
// "C:." gives "C:\work".
TEST_F(PathNameTest, SetExpandsDotAndBareDrives)
{
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {".", "c:\\work"}, {"c:", "c:\\work"}, {"C:.", "C:\\work"}, {"d:", "d:\\"},
        {"foo", "foo"},   {"", ""},           {"..", ".."},         {"c:foo", "c:foo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(TPathName(c.text)), c.path) << c.text;
    EXPECT_EQ(Text(TPathName()), "c:\\work");
    // Drive numbers count from zero at a:, so 3 is d: and 2 is c:.
    EXPECT_EQ(Text(TPathName(3)), "d:\\");
    EXPECT_EQ(Text(TPathName(2, TString("\\x"))), "c:\\x");
    // This constructor joins directory and file with a forward slash, unlike operator+=, which
    // puts a backslash.
    EXPECT_EQ(Text(TPathName(2, TString("\\dir"), TString("f"))), "c:\\dir/f");
}

// Both ways of joining leave one separator between the parts. They differ when the part starts
// with a dot: += takes ".exe" as an ending and gives "name.exe", while Join takes it as a file
// name and gives "name\.exe".
TEST_F(PathNameTest, AppendAndJoin)
{
    struct Case {
        const char* path;
        const char* part;
        const char* appended; // operator+= with a C string
        const char* joined;   // Join
    };
    const Case cases[] = {
        {"dir", "sub", "dir\\sub", "dir\\sub"},
        {"dir\\", "\\sub", "dir\\sub", "dir\\sub"},
        {"name", ".exe", "name.exe", "name\\.exe"},
        {"c:\\d", ".profile", "c:\\d.profile", "c:\\d\\.profile"},
        {".", "x", "x", "x"},
        {".", "\\x", "x", "x"},
        {"", "x", "x", "x"},
        {"c:\\", "a", "c:\\a", "c:\\a"},
        {"d/", "a", "d/a", "d/a"},
        {"d:", "a", "d:\\a", "d:a"}, // a bare drive names its current directory
    };
    for (const Case& c : cases) {
        TPathName path;
        path = TString(c.path); // unexpanded, unlike construction from "."
        EXPECT_EQ(Text(path + c.part), c.appended) << c.path << " + " << c.part;
        EXPECT_EQ(Text(path.Join(TString(c.part))), c.joined) << c.path << " join " << c.part;
    }
    // A TString part keeps its separators when it replaces ".".
    EXPECT_EQ(Text(TPathName(".") + TString("\\x")), "c:\\work\\x"); // "." was expanded by Set
    // Assigning a TString does not expand the dot, so += meets a bare "." and puts the whole part
    // in its place. The C string form drops the leading separator there, as the row "." with "\x"
    // shows.
    TPathName dot("x");
    dot = TString(".");
    dot += TString("\\x");
    EXPECT_EQ(Text(dot), "\\x");
}

// The split is at the last separator of either kind. The directory loses that separator unless it
// is the root: "dir\" gives "dir", but "c:\file" gives "c:\". Only a backslash makes a path
// absolute, so "c:/x" is not, and a lone "c:" counts as a file name.
TEST_F(PathNameTest, SplittingTable)
{
    struct Case {
        const char* path;
        bool hasDrive;
        bool absolute;
        const char* directory;
        const char* fileName;
    };
    const Case cases[] = {
        {"", false, false, "", ""},
        {".", false, false, "", "."},
        {"..", false, false, "", ".."},
        {"c:", true, false, "", "c:"},
        {"c:foo", true, false, "c:", "foo"},
        {"c:\\dir\\file", true, true, "c:\\dir", "file"},
        {"c:\\file", true, true, "c:\\", "file"},
        {"c:\\", true, true, "c:\\", ""},
        {"c:/x", true, false, "c:/", "x"},
        {"file", false, false, "", "file"},
        {"dir\\", false, false, "dir", ""},
        {"\\file", false, true, "\\", "file"},
        {"/file", false, false, "/", "file"},
        {"a/b\\c", false, false, "a/b", "c"},
    };
    for (const Case& c : cases) {
        TPathName path;
        path = TString(c.path);
        EXPECT_EQ(path.HasDrive(), c.hasDrive) << c.path;
        EXPECT_EQ(path.IsAbsolute(), c.absolute) << c.path;
        EXPECT_EQ(Text(path.GetDirectory()), c.directory) << c.path;
        EXPECT_EQ(Text(path.GetFileName()), c.fileName) << c.path;
    }
    EXPECT_EQ(TPathName("D:\\x").GetDrive(), 3);
    // Without a drive in the path the current drive answers, which is c: here.
    EXPECT_EQ(TPathName("x").GetDrive(), 2);
}

// A path without a root is put below the current directory of its own drive: "C:foo" gives
// "c:\work\foo", and "d:x" gives "d:\x" because d: stands at its root. "c:/x" comes back
// unchanged, although IsAbsolute denies it.
TEST_F(PathNameTest, FullPathTable)
{
    struct Case {
        const char* path;
        const char* full;
    };
    const Case cases[] = {
        {"file", "c:\\work\\file"}, {"C:foo", "c:\\work\\foo"}, {"c:\\x", "c:\\x"},
        {"d:x", "d:\\x"},           {"c:/x", "c:/x"},           {"sub\\f", "c:\\work\\sub\\f"},
    };
    for (const Case& c : cases) {
        TPathName path;
        path = TString(c.path);
        EXPECT_EQ(Text(path.GetFullPath()), c.full) << c.path;
    }
    TPathName bare;
    bare = TString("c:");
    EXPECT_EQ(Text(bare.GetFullPath()), "c:\\work");
}

// Five parts of 100 characters, each with its separator, follow the 7 characters of "c:\work": 7 +
// 5 * 101 = 512. The default constructor must return all of them uncut.
TEST_F(PathNameTest, LongCurrentDirectoryFitsTheBuffer)
{
    std::string relative = "work";
    std::string vorn = "c:\\work";
    // The host path and the Vorn path grow in step, so both name the same folder.
    for (int i = 0; i < 5; ++i) {
        std::string part(100, static_cast<char>('a' + i));
        relative += "/" + part;
        vorn += "\\" + part;
    }
    fs::create_directories(Host(relative));
    ASSERT_TRUE(SetCurrentDirectory(vorn.c_str()));
    EXPECT_EQ(Text(TPathName()), vorn);
}

// A missing path answers -1, which has every bit set. A bare bit test would therefore find any
// attribute in it, so the kind checks must rule out -1 first; IsFile of a missing name has to be
// 0.
TEST_F(PathNameTest, AttributesAndKinds)
{
    EXPECT_EQ(TPathName("c:\\work").GetAttributes(), 0x10);
    EXPECT_EQ(TPathName("c:\\work\\none").GetAttributes(), -1);
    EXPECT_EQ(TPathName("c:\\work").IsDirectory(), 1);
    EXPECT_EQ(TPathName("c:\\work").IsFile(), 0);
    EXPECT_EQ(TPathName("a.txt").IsFile(), 1);
    EXPECT_EQ(TPathName("none").IsFile(), 0);
    EXPECT_EQ(TPathName("a.txt").SetAttributes(0x01), 1);
    EXPECT_EQ(TPathName("a.txt").GetAttributes(), 0x01);
}

// An existing directory counts as success. A file in the way is a failure, whether it stands at
// the end of the path or as one of the parents.
TEST_F(PathNameTest, MakeDirMakesParentsAndStops)
{
    EXPECT_EQ(TPathName("c:\\x\\y\\z").MakeDir(), 1);
    EXPECT_TRUE(fs::is_directory(Host("x/y/z")));
    EXPECT_EQ(TPathName("c:\\x\\y").MakeDir(), 1);
    EXPECT_EQ(TPathName("c:\\work\\a.txt\\sub").MakeDir(), 0);
    EXPECT_EQ(TPathName("c:\\work\\a.txt").MakeDir(), 0);
    // An unmapped drive's root is its own parent.
    EXPECT_EQ(TPathName("q:\\x\\y").MakeDir(), 0);
    EXPECT_EQ(TPathName("q:").MakeDir(), 0);
    // Trailing and doubled separators name the same directories.
    struct Case {
        const char* path;
        const char* made; // host path below drive c
    };
    // Paths without a drive land below work, and rooted ones directly below drive c. "c:\" and
    // "\\" name the root itself, so their host path is empty. The second "new\" finds its
    // directory already made and must still succeed.
    const Case cases[] = {
        {"new\\", "work/new"}, {"p\\\\q", "work/p/q"}, {"c:\\s\\\\t//", "s/t"}, {"c:\\", ""}, {"\\\\", ""},
        {"new\\", "work/new"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPathName(c.path).MakeDir(), 1) << c.path;
        EXPECT_TRUE(fs::is_directory(Host(c.made))) << c.path;
    }
}

// A link inside the tree is removed as an entry of its own; descending through it would delete
// files that do not belong to the tree. RemoveTree works on real directories only and answers 0
// for a file or a missing path.
TEST_F(PathNameTest, RemoveTreeRemovesLinksNotTheirTargets)
{
    fs::create_directories(Host("tree/sub/deeper"));
    std::ofstream(Host("tree/sub/f")) << "f";
    std::ofstream(m_base / "outside" / "keep") << "k";
    std::ofstream(Host("work/keep")) << "k";
    fs::create_directory_symlink("../../outside", Host("tree/sub/out"));
    // A relative link target is resolved from the folder that holds the link, so from tree/sub
    // this one leads to c/work, where keep must survive.
    fs::create_directory_symlink("../../work", Host("tree/sub/in"));
    EXPECT_EQ(TPathName("c:\\tree").RemoveTree(), 1);
    EXPECT_FALSE(fs::exists(Host("tree")));
    EXPECT_TRUE(fs::exists(m_base / "outside" / "keep"));
    EXPECT_TRUE(fs::exists(Host("work/keep")));
    EXPECT_EQ(TPathName("c:\\work\\a.txt").RemoveTree(), 0);
    EXPECT_EQ(TPathName("c:\\none").RemoveTree(), 0);
    // A link given as the tree itself is refused, and the directory behind it keeps its files.
    fs::create_directory_symlink("work", Host("linked"));
    EXPECT_EQ(TPathName("c:\\linked").RemoveTree(), 0);
    EXPECT_TRUE(fs::exists(Host("work/a.txt")));
}

TEST_F(PathNameTest, CopyAndMoveKeepTimeAndAttributes)
{
    fs::create_directories(Host("dest"));
    TPathName source("c:\\work\\a.txt");
    TDateTime time(17269032u + 480000u, 0x40000000u);
    {
        TFile file = source.Open();
        ASSERT_TRUE(file.IsOpen());
        file.SetTime(time);
    }
    ASSERT_EQ(source.SetAttributes(0x01), 1);
    EXPECT_EQ(source.CopyTo(TPathName("c:\\dest\\copy.txt")), 1);
    EXPECT_EQ(ReadHost("dest/copy.txt"), "alpha");
    // The destination is a directory, so the file moves into it under its own name, as dest\a.txt.
    EXPECT_EQ(source.MoveTo(TPathName("c:\\dest")), 1);
    EXPECT_FALSE(fs::exists(Host("work/a.txt")));
    EXPECT_EQ(ReadHost("dest/a.txt"), "alpha");
    TPathName moved("c:\\dest\\a.txt");
    EXPECT_EQ(moved.GetAttributes(), 0x01);
    // The high and low halves are joined into one 64-bit value. The stamp may come back slightly
    // rounded, so the distance is tested, and the smaller value is taken from the larger because
    // an unsigned difference would wrap.
    uint64_t back = static_cast<uint64_t>(moved.Open().GetTime().GetRawHigh()) << 32 | moved.Open().GetTime().GetRawLow();
    uint64_t wanted = static_cast<uint64_t>(time.GetRawHigh()) << 32 | time.GetRawLow();
    EXPECT_LE(back > wanted ? back - wanted : wanted - back, 2386u);

    // An empty source is a complete copy of zero bytes, not a failure. A missing source fails and
    // must not leave an empty target behind.
    std::ofstream(Host("empty")) << "";
    EXPECT_EQ(TPathName("c:\\empty").CopyTo(TPathName("c:\\empty2")), 1);
    EXPECT_EQ(fs::file_size(Host("empty2")), 0u);
    EXPECT_EQ(TPathName("c:\\none").CopyTo(TPathName("c:\\x")), 0);
    EXPECT_FALSE(fs::exists(Host("x")));

    // A bare drive as destination is that drive's current directory, not its root.
    fs::create_directories(m_base / "d" / "sub");
    // With d:\sub current, the drive's current directory and its root differ, so the two checks
    // below can tell them apart.
    ASSERT_TRUE(SetCurrentDirectory("d:\\sub"));
    TPathName bareDrive;
    bareDrive = TString("d:");
    EXPECT_EQ(TPathName("c:\\empty").CopyTo(bareDrive), 1);
    EXPECT_TRUE(fs::exists(m_base / "d" / "sub" / "empty"));
    EXPECT_FALSE(fs::exists(m_base / "d" / "empty"));
}

// Each pair reaches one file in two ways, such as a dot step, a doubled separator, other letter
// case or its directory as destination. Comparing the texts would miss them, and opening the
// target for writing could empty the source, so all three operations must answer 0 and leave the
// contents alone.
TEST_F(PathNameTest, CopyOntoItselfFailsWithoutTouchingIt)
{
    std::ofstream(Host("a.txt")) << "root";
    // A hard link gives the same file a second name, which no expansion of paths can reveal; the
    // files' identity has to be compared.
    fs::create_hard_link(Host("work/a.txt"), Host("hard.txt"));
    struct Case {
        const char* source;
        const char* destination;
    };
    const Case cases[] = {
        {"c:\\work\\.\\a.txt", "c:\\work\\a.txt"},
        {"c:\\work\\a.txt", "c:\\work"},
        {"c:\\a.txt", "c:\\\\a.txt"},
        {"c:\\a.txt", "C:\\"},
        {"c:\\hard.txt", "c:\\work\\A.TXT"},
        {"a.txt", "..\\work\\a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPathName(c.source).CopyTo(TPathName(c.destination)), 0) << c.source;
        EXPECT_EQ(TPathName(c.source).MoveTo(TPathName(c.destination)), 0) << c.source;
        EXPECT_EQ(TPathName(c.source).AppendTo(TPathName(c.destination)), 0) << c.source;
    }
    EXPECT_EQ(ReadHost("work/a.txt"), "alpha");
    EXPECT_EQ(ReadHost("a.txt"), "root");
}

// Shows that a move copies first and deletes the source last: a failed read leaves no target, and
// a failed delete leaves both files. Each failure is armed just before the operation it is meant
// for.
TEST_F(PathNameTest, IncompleteCopiesFail)
{
    std::ofstream(Host("work/dest.txt")) << "old";
    // A failed read is not the end of the file.
    FailNextCall(Gate::ReadFile);
    EXPECT_EQ(TPathName("a.txt").MoveTo(TPathName("moved.txt")), 0);
    EXPECT_EQ(ReadHost("work/a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(Host("work/moved.txt")));
    // A target that cannot be created leaves the old file alone.
    FailNextCall(Gate::CreateFile);
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("dest.txt")), 0);
    EXPECT_EQ(ReadHost("work/dest.txt"), "old");
    // A source that cannot be deleted makes the move fail; it stays.
    FailNextCall(Gate::DeleteFile);
    EXPECT_EQ(TPathName("a.txt").MoveTo(TPathName("moved.txt")), 0);
    EXPECT_EQ(ReadHost("work/a.txt"), "alpha");
    // An append whose read fails restores the old size.
    FailNextCall(Gate::ReadFile);
    EXPECT_EQ(TPathName("a.txt").AppendTo(TPathName("dest.txt")), 0);
    EXPECT_EQ(ReadHost("work/dest.txt"), "old");
    // A copy that cannot be written in full, or cannot take the target's
    // place, leaves the old target and nothing beside it.
    FailNextCall(Gate::WriteFile);
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("dest.txt")), 0);
    EXPECT_EQ(ReadHost("work/dest.txt"), "old");
    // No kernel call is made to fail here; the target's missing write permission alone must stop
    // the copy.
    fs::permissions(Host("work/dest.txt"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("dest.txt")), 0);
    EXPECT_EQ(ReadHost("work/dest.txt"), "old");
    // moved.txt is left from the move whose delete failed after its copy was done. Any other name
    // would be a spare file left behind by a failed copy.
    EXPECT_EQ(Names(Host("work")), (std::vector<std::string>{"a.txt", "dest.txt", "moved.txt"}));
}

// Ctrl-C stops a copy as incomplete: nothing is left of it.
TEST_F(PathNameTest, CtrlCStopsCopies)
{
    std::ofstream(Host("work/dest.txt")) << "old";
    // The break must be caught before the signal is raised, since the default action of SIGINT
    // ends the process.
    ASSERT_TRUE(CatchConsoleBreak());
    raise(SIGINT);
    // The one break stays pending through all four operations, so none of them may use it up;
    // ClearConsoleBreak takes it back afterwards.
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("dest.txt")), 0);
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("new.txt")), 0);
    EXPECT_EQ(TPathName("a.txt").MoveTo(TPathName("d:\\moved.txt")), 0);
    EXPECT_EQ(TPathName("a.txt").AppendTo(TPathName("dest.txt")), 0);
    ClearConsoleBreak();
    EXPECT_EQ(ReadHost("work/dest.txt"), "old");
    EXPECT_EQ(ReadHost("work/a.txt"), "alpha");
    EXPECT_EQ(Names(Host("work")), (std::vector<std::string>{"a.txt", "dest.txt"}));
    EXPECT_EQ(Names(m_base / "d"), std::vector<std::string>{});
}

// A spare name is the file name with a dot before it and ".~" and a number after it, counted up
// from 0 until it is free. With .a.txt.~0 taken, a.txt gets .a.txt.~1. The directory part stays as
// written, so "c:new" gives "c:.new.~0".
TEST_F(PathNameTest, SpareNamesAreFreeAndBeside)
{
    struct Case {
        const char* path;
        const char* spare;
    };
    const Case cases[] = {
        {"a.txt", ".a.txt.~1"}, {"c:\\work\\b", "c:\\work\\.b.~0"}, {"c:new", "c:.new.~0"}, {"c:\\x", "c:\\.x.~0"},
    };
    std::ofstream(Host("work/.a.txt.~0")) << "taken";
    for (const Case& c : cases)
        EXPECT_EQ(Text(TPathName(c.path).GetSpareName()), c.spare) << c.path;
}

// Putting the finished copy in the place of the link's own name would turn the link into a plain
// file and leave real.txt with its old text, so the link has to be followed first.
TEST_F(PathNameTest, CopyOntoALinkReplacesTheFileItLeadsTo)
{
    std::ofstream(Host("work/real.txt")) << "old";
    fs::create_symlink("real.txt", Host("work/link.txt"));
    EXPECT_EQ(TPathName("a.txt").CopyTo(TPathName("link.txt")), 1);
    EXPECT_TRUE(fs::is_symlink(Host("work/link.txt")));
    EXPECT_EQ(ReadHost("work/real.txt"), "alpha");
}

// Unlike CopyTo, AppendTo needs a target that is already there and does not create one.
TEST_F(PathNameTest, AppendToAnExistingFile)
{
    std::ofstream(Host("work/log")) << "1234";
    EXPECT_EQ(TPathName("a.txt").AppendTo(TPathName("log")), 1);
    EXPECT_EQ(ReadHost("work/log"), "1234alpha");
    EXPECT_EQ(TPathName("a.txt").AppendTo(TPathName("none")), 0);
    EXPECT_FALSE(fs::exists(Host("work/none")));
}
