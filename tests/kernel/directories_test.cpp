/*
 * Runs the directory services against real folders on the host and compares their answers with
 * what the tests put there. The fixture maps drive c: to one temporary folder and keeps a second
 * one beside it unmapped, so that links can lead out of the drive. Listing goes through a handle:
 * open a directory, read entries by rising index until a read is refused, then close. Creation,
 * removal and link checks run through tables of guest paths with the expected result beside them.
 */
#include "kernel/directories.h"

#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drive c: on a fresh temporary folder, beside a folder outside the drive.
class DirectoriesTest : public TempMachine {
protected:
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "list");
        fs::create_directories(m_base / "outside" / "deep");
        UseMachine("drive.c = c\n");
        CheckHandles();
    }

    struct Listed {
        std::string name;
        uint32_t size;
        uint16_t attributes;
    };

    // Leaves the handle open, so the caller can go on reading from it and has to close it.
    std::vector<Listed> List(uint16_t handle)
    {
        std::vector<Listed> entries;
        char name[512];
        uint32_t size = 0;
        uint16_t attributes = 0;
        uint64_t time = 0;
        for (uint32_t index = 0; index < 100 && GetDirEntry(handle, index, name, sizeof name, size, attributes, time);
             ++index)
            entries.push_back({name, size, attributes});
        return entries;
    }
};

} // namespace

TEST_F(DirectoriesTest, CreateAndRemove)
{
    struct Case {
        bool create;
        const char* path;
        bool ok;
    };
    // The rows run in order on one tree, and later ones depend on earlier ones: c:\new can go only
    // once .profile is gone, and removing it a second time fails because it no longer exists.
    const Case cases[] = {
        {true, "c:\\new", true},
        {true, "c:\\NEW", false},          // exists, whatever the case
        {true, "c:\\none\\x", false},      // parent missing
        {true, "c:\\new\\.profile", true},
        {false, "c:\\new", false},         // not empty
        {false, "c:\\new\\.PROFILE", true},
        {false, "c:\\new", true},
        {false, "c:\\new", false},
        {false, "c:\\", false},            // a drive root is never removed
        {false, "c:\\..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.create ? CreateDirectory(c.path) : RemoveDirectory(c.path), c.ok) << c.create << " " << c.path;
    EXPECT_TRUE(fs::exists(m_base / "c"));
}

TEST_F(DirectoriesTest, ListingIsASnapshotWithoutDotEntries)
{
    WriteHost("list/b.txt", "12345");
    WriteHost("list/.hidden", "");
    fs::create_directory(m_base / "c" / "list" / "Sub");
    // The target is relative to the folder that holds the link: from c/list, two steps up is the
    // temporary base, so this leads to the unmapped folder.
    fs::create_directory_symlink("../../outside", m_base / "c" / "list" / "escape");
    uint16_t handle = 0;
    ASSERT_TRUE(OpenDirectory("c:\\LIST", handle));
    // Made after the open, so the count of four below holds only if the entries were gathered when
    // the directory was opened.
    WriteHost("list/later", "");
    std::vector<Listed> entries = List(handle);
    ASSERT_EQ(entries.size(), 4u);
    // The expected order is by byte value, not alphabetical: '.' comes before 'S', and capitals
    // come before small letters, so Sub precedes b.txt.
    EXPECT_EQ(entries[0].name, ".hidden");
    EXPECT_EQ(entries[0].attributes, 0x02);
    EXPECT_EQ(entries[1].name, "Sub");
    EXPECT_EQ(entries[1].attributes, 0x10);
    EXPECT_EQ(entries[2].name, "b.txt");
    EXPECT_EQ(entries[2].size, 5u);
    EXPECT_EQ(entries[3].name, "escape");
    EXPECT_EQ(entries[3].attributes & 0x10, 0); // a link out of the drive is no directory here
    char small[4];
    uint32_t size = 0;
    uint16_t attributes = 0;
    uint64_t time = 0;
    // A short buffer cuts the name and the call still succeeds: four bytes hold three characters
    // of "b.txt" and the terminator.
    ASSERT_TRUE(ReadDirectoryEntry(handle, 2, small, sizeof small, size, attributes, time));
    EXPECT_STREQ(small, "b.t");
    EXPECT_FALSE(ReadDirectoryEntry(handle, 4, small, sizeof small, size, attributes, time));
    ASSERT_TRUE(CloseDirectory(handle));
    EXPECT_FALSE(ReadDirectoryEntry(handle, 0, small, sizeof small, size, attributes, time));
    EXPECT_FALSE(CloseDirectory(handle));
}

TEST_F(DirectoriesTest, OpenRefusesFilesAndPathsOutside)
{
    WriteHost("file", "");
    fs::create_directory_symlink("../outside", m_base / "c" / "escape");
    uint16_t handle = 0;
    // The folder outside/deep exists on the host, so c:\escape\deep is refused because of the way
    // it is reached, not because it is missing.
    const char* cases[] = {"c:\\file", "c:\\none", "c:\\escape", "c:\\escape\\deep", "q:\\"};
    for (const char* path : cases)
        EXPECT_FALSE(OpenDirectory(path, handle)) << path;
    // Steps above the root stay at the root, so this opens the drive itself instead of failing.
    ASSERT_TRUE(OpenDirectory("c:\\..\\..", handle));
    EXPECT_EQ(List(handle).size(), 3u); // the drive root: escape, file, list
    CloseDirectory(handle);
}

TEST_F(DirectoriesTest, SymbolicLinkCheck)
{
    fs::create_directory_symlink("list", m_base / "c" / "inner");
    struct Case {
        const char* path;
        bool ok;
        bool link;
    };
    // A missing last name still gets an answer, namely no link, while a missing parent makes the
    // call itself fail.
    const Case cases[] = {
        {"c:\\inner", true, true},
        {"c:\\list", true, false},
        {"c:\\", true, false},
        {"c:\\none", true, false},
        {"c:\\none\\x", false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // the result is caught.
        bool link = !c.link;
        EXPECT_EQ(IsSymbolicLink(c.path, link), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(link, c.link) << c.path;
        }
    }
}

TEST_F(DirectoriesTest, DirectoryMapIsNotOffered)
{
    uint16_t handle = 0;
    char information[12];
    // The path names a folder that exists, so the refusals do not come from a bad path.
    EXPECT_FALSE(ProbeDirectoryMap("c:\\list"));
    EXPECT_FALSE(OpenDirectoryMap("c:\\list", information, handle));
    EXPECT_FALSE(CloseDirectoryMap(1));
}
