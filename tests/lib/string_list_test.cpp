/*
 * Tests an ordered list of strings with a current position, set operations and comparison. Make
 * builds a list and Join turns it back into one text, so a whole list can be checked at once. The
 * node tests at the end cover nodes that hold no string.
 */
#include "lib/string_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TStringList Make(std::initializer_list<const char*> texts)
{
    TStringList list;
    for (const char* text : texts)
        list.AddLast(TString(text));
    return list;
}

// A comma follows each text, so empty strings and their number still show.
std::string Join(const TStringList& list)
{
    std::string joined;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        joined += std::string(list.Get(i).GetData()) + ",";
    return joined;
}

} // namespace

// Any index outside the list, negative ones too, gives a reference to one common empty string, as
// the address check shows. A list just filled has no current item.
TEST(StringList, GetPastTheEndIsEmpty)
{
    TStringList list = Make({"a"});
    EXPECT_STREQ(list.Get(1).GetData(), "");
    EXPECT_STREQ(list.Get(-1).GetData(), "");
    EXPECT_EQ(&list.Get(5), &EmptyListString());
    EXPECT_STREQ(list.GetCurrent().GetData(), "");
}

TEST(StringList, FindMakesTheFirstOccurrenceCurrent)
{
    TStringList list = Make({"x", "dup", "y", "dup"});
    EXPECT_TRUE(list.Find(TString("dup")));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_STREQ(list.GetCurrent().GetData(), "dup");
    EXPECT_FALSE(list.Find(TString("none")));
}

// Each operator runs in its assigning and its plain form, and the right side must stay unchanged.
// From a,b and b,c the '|' adds only what is lacking, '^' keeps what is in one list alone, '&'
// what is in both, and '+' keeps the second b.
TEST(StringList, SetOperatorsTable)
{
    struct Case {
        char op;
        const char* result;
    } cases[] = {{'|', "a,b,c,"}, {'^', "a,c,"}, {'&', "b,"}, {'+', "a,b,b,c,"}};
    for (const auto& c : cases) {
        TStringList list = Make({"a", "b"});
        TStringList other = Make({"b", "c"});
        TStringList made;
        switch (c.op) {
        case '|': list |= other; made = Make({"a", "b"}) | other; break;
        case '^': list ^= other; made = Make({"a", "b"}) ^ other; break;
        case '&': list &= other; made = Make({"a", "b"}) & other; break;
        default: list += other; made = Make({"a", "b"}) + other; break;
        }
        EXPECT_EQ(Join(list), c.result) << c.op;
        EXPECT_EQ(Join(made), c.result) << c.op;
        EXPECT_EQ(Join(other), "b,c,");
    }
    TStringList self = Make({"a"});
    // The list grows while it is also the source, so the loop must stop at the old end or it would
    // never finish.
    self += self;
    EXPECT_EQ(Join(self), "a,a,");
}

TEST(StringList, NodesShareButDoNotFollowTheString)
{
    TString text("line");
    TStringList list;
    list.AddFirst(text);
    EXPECT_EQ(list.Get(0).GetData(), text.GetData());
    // The node holds the same characters until text changes; the change gives text its own copy.
    text += " changed";
    EXPECT_STREQ(list.Get(0).GetData(), "line");
}

TEST(StringList, HistoryLikeUse)
{
    TStringList history;
    history.AddFirst(TString("one"));
    history.AddFirst(TString("two"));
    // InsertAt puts the new item after the given index, so index 0 places "mid" second.
    history.InsertAt(0, TString("mid"));
    EXPECT_EQ(Join(history), "two,mid,one,");
    EXPECT_EQ(history.UpdateAt(1, TString("new")), 1);
    EXPECT_EQ(history.UpdateAt(9, TString("new")), 0);
    EXPECT_EQ(Join(history), "two,new,one,");
    // RemoveCurrent acts on the item that Find made current. That leaves two and one, and
    // RemoveLast takes one.
    if (history.Find(TString("new")))
        history.RemoveCurrent();
    history.RemoveLast();
    EXPECT_EQ(Join(history), "two,");
}

TEST(StringList, CopyAssignAndCompare)
{
    TStringList list = Make({"a", "b"});
    TStringList copy(list);
    EXPECT_TRUE(copy == list);
    copy.UpdateAt(1, TString("c"));
    EXPECT_TRUE(list < copy);
    EXPECT_EQ(Join(list), "a,b,");
    // Assigning a list to itself must not clear it before copying.
    list = list;
    EXPECT_EQ(Join(list), "a,b,");
    TStringList empty;
    EXPECT_TRUE(empty < list);
    EXPECT_TRUE(empty != list);
    list = empty;
    EXPECT_TRUE(list.IsEmpty());
}

TEST(StringListNode, CompareAndAssignWithoutStrings)
{
    TStringListNode none;
    TStringListNode other;
    TStringListNode some(TString("s"));
    EXPECT_EQ(none.CompareNode(other), 0);
    EXPECT_EQ(some.CompareNode(none), 1);
    EXPECT_EQ(none.CompareNode(some), -1);
    EXPECT_FALSE(none.HasData());
    none = some;
    EXPECT_TRUE(none == some);
    EXPECT_EQ(none.GetString()->GetData(), some.GetString()->GetData());
    // Assigning from a node without a string leaves an empty string here, not a null pointer.
    some = other;
    EXPECT_TRUE(some.GetString() != nullptr);
    EXPECT_EQ(some.GetString()->GetSize(), 0);
    other.SetString(TString("t"));
    EXPECT_TRUE(other.HasData());
    EXPECT_STREQ(other.GetString()->GetData(), "t");
    // none still holds "s", although some, which shared it, has since been emptied.
    TStringListNode copy(none);
    EXPECT_STREQ(copy.GetString()->GetData(), "s");
}
