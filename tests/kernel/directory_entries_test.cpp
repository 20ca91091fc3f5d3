/*
 * Checks that the size and attributes in a directory listing agree with the file, folder or link
 * behind each entry. The fixture builds the tree on the host before the drive is mapped, and the
 * helper turns a listing into a map by name, so the tests do not depend on the order of entries.
 * One test compares fixed values, the other sets attributes through the file services and expects
 * the listing to show the same bits.
 */
#include "kernel/directories.h"
#include "kernel/files.h"

#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drive c: with a folder of plain files, a subfolder and links.
class DirectoryEntriesTest : public TempMachine {
protected:
    void SetUp() override
    {
        WriteHost("list/plain.txt", "12345");
        WriteHost("list/.hidden", "");
        fs::create_directories(Host("list/sub"));
        fs::create_directories(m_base / "outside");
        fs::create_directory_symlink("sub", Host("list/inner"));
        fs::create_directory_symlink("../../outside", Host("list/escape"));
        UseMachine("drive.c = c\n");
    }

    struct Seen {
        uint32_t size;
        uint16_t attributes;
    };

    // A directory that cannot be opened gives an empty map, which the size check or the attribute
    // comparison in the tests then reports. The limit of 100 ends the loop even if reads never
    // fail.
    static std::map<std::string, Seen> List(const char* path)
    {
        std::map<std::string, Seen> seen;
        uint16_t handle = 0;
        if (!OpenDirectory(path, handle))
            return seen;
        char name[512];
        uint32_t size;
        uint16_t attributes;
        uint64_t time;
        for (uint32_t i = 0; i < 100 && ReadDirectoryEntry(handle, i, name, sizeof name, size, attributes, time); ++i)
            seen[name] = {size, attributes};
        CloseDirectory(handle);
        return seen;
    }
};

} // namespace

TEST_F(DirectoryEntriesTest, EachEntryReportsItsSizeAndAttributes)
{
    auto seen = List("c:\\list");
    struct Case {
        const char* name;
        uint32_t size;
        uint16_t attributes;
    };
    const Case cases[] = {
        {"plain.txt", 5, 0x00},
        {".hidden", 0, 0x02},
        {"sub", 0, 0x10},
        {"inner", 0, 0x10},  // a link beneath the root is listed as its target
        {"escape", 0, 0x00}, // a link out of the drive is listed as itself
    };
    // The exact count also catches surplus entries, such as "." and "..", which the table would
    // not notice.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (const Case& c : cases) {
        // Has to come before the lookups below, since indexing a map with an absent name would
        // insert a zeroed entry and could match a row of zeros.
        ASSERT_TRUE(seen.count(c.name)) << c.name;
        EXPECT_EQ(seen[c.name].size, c.size) << c.name;
        EXPECT_EQ(seen[c.name].attributes, c.attributes) << c.name;
    }
}

TEST_F(DirectoryEntriesTest, StoredAttributeBitsAreListed)
{
    ASSERT_TRUE(SetFileAttributes("c:\\list\\plain.txt", 0x25));
    uint16_t kept = 0;
    // Which bits survive depends on the host file system, so the value read back is the yardstick
    // for the listing, not the 0x25 that was set.
    ASSERT_TRUE(GetFileAttributes("c:\\list\\plain.txt", kept));
    auto seen = List("c:\\list");
    EXPECT_EQ(seen["plain.txt"].attributes, kept); // 0x25, or 0x01 without extended attributes
    EXPECT_EQ(kept & 0x01, 0x01);
}
