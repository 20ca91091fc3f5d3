/*
 * Tests directory listings on a temporary drive: reading by path and pattern, attribute masks,
 * sorting, set operations and the nodes behind the list. Setting a path reads at once and adds the
 * matches to what the list already holds, so masks must be set first and repeated reads can leave
 * duplicates. Entries share their records with copies instead of duplicating them. Some tests fill
 * a list by hand, so they control the sizes, times and order.
 */
#include "lib/dir_list.h"

#include "kernel/drives.h"
#include "kernel/service.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drive c: on a fresh temporary folder with c:\dir holding readme.txt,
// b.c, a hidden .profile and a directory Sub.
class DirListTest : public TempMachine {
protected:
    void SetUp() override
    {
        fs::create_directories(m_base / "c" / "dir" / "Sub");
        WriteHost("dir/readme.txt", "12345");
        WriteHost("dir/b.c", "1");
        WriteHost("dir/.profile", "");
        UseMachine("drive.c = c\n");
    }
};

std::vector<std::string> Names(const TDirList& list)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetEntry(i).GetName().GetData());
    return names;
}

// Drops both order and duplicates, so tests that care about either use Names or GetCount instead.
std::set<std::string> NameSet(const TDirList& list)
{
    std::vector<std::string> names = Names(list);
    return {names.begin(), names.end()};
}

} // namespace

TEST_F(DirListTest, ReadsWithPatternAndMasks)
{
    struct Case {
        const char* path;
        std::set<std::string> names;
    };
    // A path to a directory lists its contents, with or without the trailing separator, and case
    // is ignored. The pattern "*." takes only names without a dot, which leaves Sub. The hidden
    // .profile is missing from the first case because the default masks leave it out.
    const Case cases[] = {
        {"c:\\dir", {"readme.txt", "b.c", "Sub"}},
        {"c:\\DIR\\*.TXT", {"readme.txt"}},
        {"c:\\dir\\", {"readme.txt", "b.c", "Sub"}},
        {"c:\\dir\\*.", {"Sub"}},
        {"c:\\dir\\?.c", {"b.c"}},
        {"c:\\none", {}},
        {"c:\\none\\*.*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameSet(TDirList(c.path)), c.names) << c.path;
    TDirList hidden;
    // The default masks exclude hidden entries, so the exclusion must be lifted before 0x02 can be
    // required. Both have to come before SetPath, which does the reading.
    hidden.SetExcludedAttributes(0);
    hidden.SetRequiredAttributes(0x02);
    hidden.SetPath("c:\\dir");
    ASSERT_EQ(hidden.GetCount(), 1);
    // A directory joined with a name that begins with '.' keeps its separator.
    EXPECT_STREQ(hidden.GetEntry(0).GetPath().GetData(), "c:\\dir\\.profile");
    // Extra bits do no harm: 0x03 contains the required 0x02, while 0x01 below lacks it.
    EXPECT_EQ(hidden.MatchAttributes(0x03), 1);
    EXPECT_STREQ(TPathName("c:\\dir").GetDirList(".*").GetPath().GetData(), "c:\\dir\\.*");
    EXPECT_EQ(TPathName("c:\\dir").GetDirList(TString("*.c")).GetCount(), 1);
    EXPECT_EQ(hidden.MatchAttributes(0x01), 0);
}

TEST_F(DirListTest, EntriesCarryPathSizeAndAttributes)
{
    TDirList list("c:\\dir\\readme.*");
    ASSERT_EQ(list.GetCount(), 1);
    const TDirEntry& entry = list.GetEntry(0);
    EXPECT_STREQ(entry.GetPath().GetData(), "c:\\dir\\readme.txt");
    EXPECT_EQ(entry.GetSize(), 5);
    EXPECT_EQ(entry.GetAttributes(), 0);
    // 17269032 is the hour count of 1970-01-01, so this shows that the entry got a real time.
    EXPECT_GT(entry.GetTime().GetRawHigh(), 17269032u);
    // An index outside the list gives an empty entry, not a failure: no record, size 0 and an
    // empty name.
    EXPECT_EQ(list.GetEntry(1).GetData(), nullptr);
    EXPECT_EQ(list.GetEntry(1).GetSize(), 0);
    EXPECT_STREQ(list.GetEntry(-1).GetName().GetData(), "");
}

TEST_F(DirListTest, PathsOfACurrentDirectoryListingStayWhereTheyWereListed)
{
    ASSERT_TRUE(SetCurrentDirectory("c:\\dir"));
    // "c:*.c" has no directory, so it means the current one of drive c:. The full path must be
    // fixed while listing, or the change to Sub below would alter it.
    TDirList list("c:*.c");
    ASSERT_TRUE(SetCurrentDirectory("c:\\dir\\Sub"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetEntry(0).GetPath().GetData(), "c:\\dir\\b.c");
    TDirList copy(list);
    EXPECT_STREQ(copy.GetEntry(0).GetPath().GetData(), "c:\\dir\\b.c");
}

TEST_F(DirListTest, ReadsAccumulate)
{
    TDirList list;
    list.SetPath("c:\\dir\\*.txt");
    list.SetPath("c:\\dir\\*.c");
    EXPECT_EQ(NameSet(list), (std::set<std::string>{"readme.txt", "b.c"}));
    list.SetPath("c:\\dir\\*.c");
    // The second read of *.c added b.c again, so there are 3 entries with 2 different names.
    EXPECT_EQ(list.GetCount(), 3);
    list.RemoveDuplicates();
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(DirListTest, PatternTable)
{
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    };
    const Case cases[] = {
        {"*.", "README", 1},   {"*.", "READ.ME", 0},   {"A*B", "AB", 1},     {"A*B", "AXXB", 1},
        {"A*B", "ABX", 0},     {"*.TXT", "A.B.TXT", 1}, {"*.txt", "x.TXT", 1}, {"a?c", "ABC", 1},
        {"a?c", "AC", 0},      {"*", "", 1},            {"*.*", "x", 1},       {"*?", "a", 0},
        {"*?", "x?", 1},       {"abc", "abcd", 0},      {"abc*", "abc", 1},    {"*b*", "aabba", 1},
    };
    for (const Case& c : cases) {
        TDirList list;
        // The directory does not exist, so the list stays empty and only the pattern is taken from
        // the path.
        list.SetPath(std::string("c:\\none\\").append(c.pattern).c_str());
        EXPECT_EQ(list.MatchPattern(c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST_F(DirListTest, SortKeys)
{
    TDirList list;
    // The second argument decides the order by time and the fourth the order by size. The times
    // are 2, 1, 3 and the sizes 30, 10, 20 for b, a.txt and a.c, so each key gives its own order.
    list.AddEntry("b", 2, 0, 30, 0);
    list.AddEntry("a.txt", 1, 0, 10, 0);
    list.AddEntry("a.c", 3, 0, 20, 0);
    // Keys rank in the order they are added: extension first, then name. "b" has no extension and
    // comes first, then c before txt.
    list.SortByExtension();
    list.SortByName();
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a.c", "a.txt"}));
    // Keys add up from call to call, so without this the earlier ones would still decide.
    list.ClearSortKeys();
    list.SortBySizeReversed();
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a.c", "a.txt"}));
    list.ClearSortKeys();
    list.SortByTime();
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.txt", "b", "a.c"}));
    list.ClearSortKeys();
    list.SortByNameReversed();
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a.txt", "a.c"}));
    // A fifth key is ignored: name decides, size never does.
    list.ClearSortKeys();
    for (int i = 0; i < 4; ++i)
        list.SortByName();
    list.SortBySize();
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.c", "a.txt", "b"}));
}

TEST_F(DirListTest, AddEntryGoesToTheHead)
{
    TDirList list;
    list.AddEntry("first", 0, 0, 0, 0);
    list.AddEntry("second", 0, 0, 0, 0);
    // Each entry goes in front, so a list filled by hand reads in reverse order of the calls.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"second", "first"}));
    ASSERT_TRUE(list.GotoFirst());
    EXPECT_STREQ(list.GetCurrent().GetName().GetData(), "second");
}

TEST_F(DirListTest, SetOperationsAndCopies)
{
    TDirList a("c:\\dir\\*.txt");
    TDirList b("c:\\dir\\*.c");
    // Changes a mask without reading again. It is there so that the checks below can tell whether
    // a copy or a sum takes over the masks.
    a.SetExcludedAttributes(0);
    TDirList both = a | b;
    EXPECT_EQ(NameSet(both), (std::set<std::string>{"readme.txt", "b.c"}));
    EXPECT_EQ((both & b).GetCount(), 1);
    // The lists hold {readme.txt, b.c} and {b.c}, so the symmetric difference is just readme.txt.
    // The sum below keeps duplicates, which makes a + a two entries.
    EXPECT_EQ((both ^ b).GetCount(), 1);
    EXPECT_EQ((a + a).GetCount(), 2);
    TDirList copy(a);
    EXPECT_TRUE(copy == a);
    // The copy took over the lifted exclusion, so a hidden attribute still matches.
    EXPECT_EQ(copy.MatchAttributes(0x02), 1);
    a += b;
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.MatchAttributes(0x02), 0); // the masks of a fresh list
    EXPECT_STREQ(a.GetPath().GetData(), "");
    // Entries share their records.
    TDirEntry entry = copy.GetEntry(0);
    // Equal pointers show that both entries refer to one record.
    EXPECT_EQ(entry.GetData(), copy.GetEntry(0).GetData());
}

TEST(DirListNode, CompareAndAssignWithoutEntries)
{
    TDirEntry record(TPathName("c:\\x\\a"), TString("a"), TDateTime(0u, 0u), 1, 0);
    TDirListNode none;
    TDirListNode other;
    TDirListNode some(record);
    // Two empty nodes are equal, and an empty node sorts before one with an entry.
    EXPECT_EQ(none.CompareNode(other), 0);
    EXPECT_EQ(some.CompareNode(none), 1);
    EXPECT_EQ(none.CompareNode(some), -1);
    EXPECT_FALSE(none.HasData());
    none = some;
    EXPECT_TRUE(none == some);
    EXPECT_TRUE(none.HasData());
    // Assigning the node shares the record and does not copy it, which the share count further
    // down relies on.
    EXPECT_EQ(none.GetEntry()->GetData(), record.GetData());
    // A node that holds an entry gives up its record when assigned an empty node.
    some = other;
    // The node keeps its entry object, but that entry no longer refers to a record. Code that gets
    // a non-null entry must still check GetData.
    ASSERT_NE(some.GetEntry(), nullptr);
    EXPECT_EQ(some.GetEntry()->GetData(), nullptr);
    EXPECT_FALSE(some.HasData());
    EXPECT_EQ(record.GetShareCount(), 2); // record and none
    TDirListNode copy(other);
    EXPECT_TRUE(copy.HasData());
    EXPECT_EQ(copy.GetEntry(), nullptr);
}
