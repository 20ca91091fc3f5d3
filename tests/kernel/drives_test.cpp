/*
 * Checks how guest paths become host paths, and what limits a drive, a current directory or a
 * thread puts on them. Each drive keeps a current directory of its own, and one drive is current;
 * a path without a drive letter starts from both. Lookups ignore case but give back the spelling
 * used on the host. Links may be followed within the drive, or within the folder a thread is
 * confined to, and are refused when they lead out. Drives are numbered from 0 for A:, so c: is 2
 * and d: is 3.
 */
#include "kernel/directories.h"
#include "kernel/drives.h"
#include "kernel/files.h"
#include "kernel/path_resolver.h"

#include "kernel/service.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Drives c: and d: on fresh temporary folders, with c:\work\Sub, c:\work\a.txt
// and links that stay inside or lead out of the drive.
class DrivesTest : public TempMachine {
protected:
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "work" / "Sub");
        fs::create_directories(m_base / "d");
        fs::create_directories(m_base / "outside");
        WriteHost("work/a.txt", "a");
        fs::create_directory_symlink("work", m_base / "c" / "inner");
        fs::create_directory_symlink("../outside", m_base / "c" / "escape");
        // The target lies outside the drive and does not exist either, so neither following nor
        // creating through this link may succeed.
        fs::create_symlink("../outside/none", m_base / "c" / "dangling");
        UseMachine("drive.c = c\ndrive.d = d\n");
        // The temporary folder may itself be reached through links. The canonical form gives the
        // expected host paths a fixed beginning to compare with.
        m_c = fs::canonical(m_base / "c").string();
        m_d = fs::canonical(m_base / "d").string();
    }

    // The text "<failed>" keeps a refused call apart from the empty text, which stands for the
    // drive root.
    std::string CurrentDirectory(uint32_t drive)
    {
        char buffer[512];
        return GetCurrentDirectory(drive, buffer, sizeof buffer) ? buffer : "<failed>";
    }

    std::string m_c;
    std::string m_d;
};

} // namespace

TEST_F(DrivesTest, ResolvesPathsBeneathTheDriveRoot)
{
    ASSERT_TRUE(SetCurrentDirectory("c:\\work"));
    struct Case {
        const char* vorn;
        const char* host; // below drive c's root, or nullptr for a refusal
    };
    // Relative rows start from c:\work, set above. "Sub\..\..\..\x" goes to work/Sub, back to
    // work, to the root, stays there on the third step, and ends at /x. A missing last name is
    // allowed, so that files can be created, but a missing parent is not. In the row with \xe9 one
    // guest byte becomes the two bytes of its UTF-8 form.
    const Case cases[] = {
        {"", "/work"},
        {".", "/work"},
        {"..", ""},
        {"c:", "/work"},
        {"c:foo", "/work/foo"},
        {"c:\\", ""},
        {"c:\\work\\", "/work"},
        {"c:/WORK/sub/", "/work/Sub"},
        {"C:\\Work\\A.TXT", "/work/a.txt"},
        {"a.txt", "/work/a.txt"},
        {"\\..\\..\\work\\.\\a.txt", "/work/a.txt"},
        {"Sub\\..\\..\\..\\x", "/x"},
        {"c:\\inner\\a.txt", "/inner/a.txt"},
        {"c:\\caf\xe9", "/caf\xc3\xa9"},
        {"c:\\missing\\x", nullptr},
        {"c:\\work\\a.txt\\x", nullptr},
        {"c:\\escape", nullptr},
        {"c:\\escape\\x", nullptr},
        {"c:\\dangling", nullptr},
        {"q:\\x", nullptr},
    };
    for (const Case& c : cases) {
        std::string host;
        bool ok = ResolveHostPath(c.vorn, host);
        if (c.host) {
            EXPECT_TRUE(ok) << c.vorn;
            EXPECT_EQ(host, m_c + c.host) << c.vorn;
        } else {
            EXPECT_FALSE(ok) << c.vorn << " -> " << host;
        }
    }
    std::string host;
    // Drive d: is still at its root, so a path relative to it lands directly below that, although
    // c: has moved to work.
    ASSERT_TRUE(ResolveHostPath("d:x", host));
    EXPECT_EQ(host, m_d + "/x");
}

TEST_F(DrivesTest, ANewMachineFileGivesNewDriveRoots)
{
    HostPath path;
    // Both drives are looked up before the swap, so that a root remembered from the first machine
    // file would give a wrong answer afterwards.
    ASSERT_TRUE(ResolveExistingPath("c:\\work\\a.txt", path));
    ASSERT_TRUE(ResolveExistingPath("d:\\", path));
    // The roots swap places: every lookup now starts from the other folder.
    UseMachine("drive.c = d\ndrive.d = c\n");
    EXPECT_FALSE(ResolveExistingPath("c:\\work\\a.txt", path));
    ASSERT_TRUE(ResolveExistingPath("d:\\work\\a.txt", path));
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("d:\\work\\a.txt", 0, handle));
    EXPECT_TRUE(CloseFile(handle));
}

TEST_F(DrivesTest, SetCurrentDirectoryAcceptsOnlyExistingDirectories)
{
    struct Case {
        const char* path;
        bool ok;
        const char* after; // drive c's directory afterwards
    };
    // The rows build on each other, and a refused one leaves the directory as it was. "sub" is
    // entered from work and stored with the host's spelling, as work\Sub. A link keeps its own
    // name: "inner" does not turn into work.
    const Case cases[] = {
        {"", false, ""},
        {"nothing", false, ""},
        {"work", true, "work"},
        {"sub", true, "work\\Sub"},
        {"a.txt", false, "work\\Sub"},
        {"..", true, "work"},
        {"\\", true, ""},
        {"c:work\\SUB", true, "work\\Sub"},
        {"c:\\..\\..", true, ""},
        {"c:\\escape", false, ""},
        {"inner", true, "inner"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetCurrentDirectory(c.path), c.ok) << c.path;
        EXPECT_EQ(CurrentDirectory(2), c.after) << c.path;
    }
}

TEST_F(DrivesTest, DrivePrefixChangesThatDriveOnly)
{
    fs::create_directory(m_base / "d" / "x");
    // Moves the directory of d: without making d: the current drive, which is why the drive read
    // next is still 2.
    ASSERT_TRUE(SetCurrentDirectory("d:\\x"));
    uint32_t drive = 99;
    ASSERT_TRUE(GetCurrentDrive(drive));
    EXPECT_EQ(drive, 2u);
    EXPECT_EQ(CurrentDirectory(3), "x");
    EXPECT_EQ(CurrentDirectory(2), "");
    ASSERT_TRUE(SetCurrentDrive(3));
    ASSERT_TRUE(GetCurrentDrive(drive));
    EXPECT_EQ(drive, 3u);
    std::string host;
    // A bare name now follows both settings: the current drive is d:, and its directory is x.
    ASSERT_TRUE(ResolveHostPath("f.txt", host));
    EXPECT_EQ(host, m_d + "/x/f.txt");
    EXPECT_FALSE(SetCurrentDrive(4));
    EXPECT_FALSE(SetCurrentDrive(26));
    EXPECT_EQ(CurrentDirectory(4), "<failed>");
}

TEST_F(DrivesTest, CurrentDirectoryMustFitTheBuffer)
{
    ASSERT_TRUE(SetCurrentDirectory("c:\\work\\Sub"));
    // The text work\Sub has 8 characters, so 9 bytes are the least that also hold the terminator.
    char buffer[9];
    EXPECT_FALSE(GetCurrentDirectory(2, buffer, 8));
    EXPECT_TRUE(GetCurrentDirectory(2, buffer, 9));
    EXPECT_STREQ(buffer, "work\\Sub");
}

// The directory text must fit 512 bytes with a terminator: a deeper
// directory is refused and the current one stays.
TEST_F(DrivesTest, SetCurrentDirectoryRefusesATextTooLong)
{
    const std::string name(200, 'n');
    // Two names of 200 with a separator after each take 402 characters, which leaves 109 for the
    // last one: 511 in all, and 512 with the terminator. The other name is one longer and just
    // misses.
    const std::string last(511 - 2 * 201, 'l'), over(last.size() + 1, 'o');
    fs::create_directories(Host(name + "/" + name + "/" + last));
    fs::create_directories(Host(name + "/" + name + "/" + over));
    ASSERT_TRUE(SetCurrentDirectory(("c:\\" + name + "\\" + name).c_str()));
    // The folder exists on the host and the name itself is short enough. It is the joined text of
    // 512 characters that is refused.
    EXPECT_FALSE(SetCurrentDirectory(over.c_str()));
    EXPECT_STREQ(LastHostError(), "File name too long");
    EXPECT_EQ(CurrentDirectory(2), name + "\\" + name);
    ASSERT_TRUE(SetCurrentDirectory(last.c_str()));
    EXPECT_EQ(CurrentDirectory(2).size(), 511u);
}

TEST_F(DrivesTest, DriveSpaceOfAMappedDrive)
{
    uint32_t freeSectors = 0;
    uint16_t bytesPerSector = 0;
    uint32_t totalSectors = 0;
    ASSERT_TRUE(GetDriveSpace(2, freeSectors, bytesPerSector, totalSectors));
    EXPECT_GT(bytesPerSector, 0);
    EXPECT_GT(totalSectors, 0u);
    EXPECT_LE(freeSectors, totalSectors);
    EXPECT_FALSE(GetDriveSpace(7, freeSectors, bytesPerSector, totalSectors));
}

TEST_F(DrivesTest, ConfinedThreadStaysInItsFolderLinksIncluded)
{
    WriteHost("outside.txt", "o");
    // From work these links lead to the drive root, to a folder inside work, and to a folder
    // beyond the drive. The two file links point just above work, one at a file that exists and
    // one at a name still free.
    fs::create_directory_symlink("..", Host("work/up"));
    fs::create_directory_symlink("Sub", Host("work/self"));
    fs::create_directory_symlink("../../outside", Host("work/out"));
    fs::create_symlink("../outside.txt", Host("work/file_out"));
    fs::create_symlink("../new.txt", Host("work/dangle"));
    // A failed ASSERT leaves the test early. The destructor lifts the confinement even then, so
    // that later tests on this thread are not confined as well.
    struct Unconfine {
        ~Unconfine() { ConfineThreadPaths(nullptr); }
    } unconfine;
    ASSERT_TRUE(ConfineThreadPaths("c:\\Work"));
    struct Case {
        const char* path;
        bool reached;
    };
    // What counts is where the path leads and how it gets there: c:\inner\a.txt is the same file
    // as c:\work\a.txt, but its way goes through a link outside the folder, so it is refused.
    const Case reads[] = {
        {"c:\\work\\a.txt", true},     {"C:\\WORK\\A.TXT", true},       {"c:\\work\\self", true},
        {"c:\\work", true},            {"c:\\outside.txt", false},      {"c:\\work\\..\\outside.txt", false},
        {"c:\\inner\\a.txt", false},   {"c:\\work\\up\\outside.txt", false}, {"c:\\work\\up", false},
        {"c:\\work\\out", false},      {"c:\\work\\file_out", false},   {"d:\\", false},
    };
    for (const Case& c : reads) {
        uint16_t attributes = 0;
        EXPECT_EQ(GetFileAttributes(c.path, attributes), c.reached) << c.path;
    }
    uint16_t handle = 0;
    // The name behind work\dangle is free, so a create that followed the link would make
    // c:\new.txt, outside the folder.
    const char* const refusedCreates[] = {"c:\\work\\dangle", "c:\\work\\up\\new.txt", "c:\\work\\out\\new.txt",
                                          "c:\\new.txt"};
    for (const char* path : refusedCreates) {
        EXPECT_FALSE(CreateFile(path, 0, handle)) << path;
        EXPECT_FALSE(CreateDirectory(path)) << path;
    }
    EXPECT_FALSE(DeleteFile("c:\\work\\up\\outside.txt"));
    EXPECT_FALSE(RemoveDirectory("c:\\work"));
    EXPECT_FALSE(fs::exists(m_base / "new.txt"));
    EXPECT_FALSE(fs::exists(Host("new.txt")));
    // The file that the refused delete was aimed at must still be there.
    EXPECT_TRUE(fs::exists(Host("outside.txt")));
    // Another thread is not confined.
    bool otherReached = false;
    // The new thread is joined before its result is read, so the flag needs no lock.
    std::thread([&otherReached] {
        uint16_t attributes = 0;
        otherReached = GetFileAttributes("c:\\outside.txt", attributes);
    }).join();
    EXPECT_TRUE(otherReached);
    // A folder that cannot be opened leaves the thread with no path at all.
    uint16_t attributes = 0;
    // A failed call does not fall back to the earlier folder: c:\work\a.txt could be read before
    // and is now refused too. Passing null is what gives the thread all its paths back.
    EXPECT_FALSE(ConfineThreadPaths("c:\\missing"));
    EXPECT_FALSE(GetFileAttributes("c:\\work\\a.txt", attributes));
    ASSERT_TRUE(ConfineThreadPaths(nullptr));
    EXPECT_TRUE(GetFileAttributes("c:\\outside.txt", attributes));
}

TEST_F(DrivesTest, FailureHookRefusesTheNextCall)
{
    FailNextCall(Gate::SetCurrentDirectory);
    EXPECT_FALSE(SetCurrentDirectory("work"));
    EXPECT_TRUE(SetCurrentDirectory("work"));
}
