/*
 * Tests the linked list TListBase through a small concrete list of byte strings. The derived class
 * supplies cloning and counts the add, remove and update hooks, while Join spells out the content
 * so that a single string comparison checks the order. Much of the testing concerns the cursor:
 * after the current node is removed, the list remembers a resume node, and the next GotoNext lands
 * on it instead of skipping it. Other tests cover whole-list operations, where nodes are copied,
 * compared or dropped.
 */
#include "lib/list_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A minimal concrete list: nodes hold bytes, compared byte-wise.
class TByteNode : public TListBaseNode {
public:
    // The size comes from the string and no terminator is stored, which is why Text builds its
    // result from data and size together.
    explicit TByteNode(const std::string& text) : TListBaseNode(text.data(), static_cast<int32_t>(text.size())) {}
    TByteNode(const TByteNode& other) : TListBaseNode(other) {}
    // The cast is unchecked, so a list may hold only TByteNode objects; the same holds for the
    // casts in CloneNode, Join and Current.
    int Compare(const TListBaseNode& other) const override { return m_payload->Compare(*static_cast<const TByteNode&>(other).m_payload); }
    void Assign(const TListBaseNode& other) override { SetData(other.GetData(), other.GetSize()); }
    std::string Text() const { return std::string(GetData(), static_cast<size_t>(GetSize())); }
};

class TByteList : public TListBase {
public:
    TByteList() = default;
    TByteList(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            AddLast(new TByteNode(text));
    }
    TByteList(const TByteList& other) : TListBase(other) {}
    // Clear runs here while the object is still a TByteList, so virtual calls made during the
    // clearing reach the overrides below. From the base destructor they would no longer do so.
    ~TByteList() override { Clear(); }
    TListBaseNode* CloneNode(const TListBaseNode& node) const override { return new TByteNode(static_cast<const TByteNode&>(node)); }
    void OnAdd(TListBaseNode*) override { ++m_added; }
    void OnRemove(TListBaseNode*) override { ++m_removed; }
    void OnUpdate(TListBaseNode*) override { ++m_updated; }

    // Walks by GetNext from the head and leaves the cursor alone, so a test can call it between
    // cursor moves.
    std::string Join() const
    {
        std::string joined;
        for (TListBaseNode* node = GetHead(); node; node = node->GetNext())
            joined += static_cast<TByteNode*>(node)->Text();
        return joined;
    }
    std::string Current() const { return GetCurrentNode() ? static_cast<TByteNode*>(GetCurrentNode())->Text() : "-"; }

    int m_added = 0;
    int m_removed = 0;
    int m_updated = 0;
};

} // namespace

TEST(ListBase, RemovingTheCurrentNodeDuringAWalkContinuesAfterIt)
{
    // When b is removed the cursor resumes at c, and when c is removed it resumes at d. Each node
    // is therefore seen exactly once, although two of them vanish during the walk.
    TByteList list{"a", "b", "c", "d"};
    std::string seen;
    for (bool more = list.GotoFirst(); more; more = list.GotoNext()) {
        seen += list.Current();
        if (list.Current() == "b" || list.Current() == "c") {
            EXPECT_EQ(list.RemoveCurrent(), 1);
        }
    }
    EXPECT_EQ(seen, "abcd");
    EXPECT_EQ(list.Join(), "ad");
    EXPECT_EQ(list.m_removed, 2);
}

TEST(ListBase, RemovingTheResumeNodeKeepsTheCursorValid)
{
    TByteList list{"a", "b", "c", "d"};
    list.GotoIndex(1);
    list.RemoveCurrent();       // the resume node is now c
    // With b gone, index 1 means c, the very node at which the walk would resume. Its removal has
    // to push the resume point on to d, or GotoNext would follow a node that no longer exists.
    EXPECT_EQ(list.RemoveAt(1), 1); // removes c
    EXPECT_TRUE(list.GotoNext());
    EXPECT_EQ(list.Current(), "d");
}

TEST(ListBase, InsertAtTable)
{
    // The new node goes behind the node at the index, so 0 gives "anb" and not "nab". An index
    // beyond the end appends, and a negative one acts like 0.
    struct Case {
        int index;
        const char* result;
    } cases[] = {{0, "anb"}, {1, "abn"}, {5, "abn"}, {-3, "anb"}};
    for (const auto& c : cases) {
        TByteList list{"a", "b"};
        list.InsertAt(c.index, new TByteNode("n"));
        EXPECT_EQ(list.Join(), c.result) << c.index;
    }
    TByteList empty;
    empty.InsertAt(3, new TByteNode("n"));
    EXPECT_EQ(empty.Join(), "n");
    EXPECT_EQ(empty.m_added, 1);
}

TEST(ListBase, CompareTable)
{
    // Lists compare node by node, and the first difference decides. If one list runs out first it
    // is the smaller, so "a" comes before "ab" and an empty list before any other.
    struct Case {
        TByteList a;
        TByteList b;
        int result;
    } cases[] = {
        {{}, {"x"}, -1},
        {{"x"}, {}, 1},
        {{}, {}, 0},
        {{"a", "b"}, {"a", "b"}, 0},
        {{"a", "b"}, {"a", "c"}, -1},
        {{"a"}, {"a", "b"}, -1},
        {{"a", "b"}, {"a"}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.Compare(c.b), c.result) << c.a.Join() << " / " << c.b.Join();
    TByteList list{"a"};
    EXPECT_EQ(list.Compare(list), 0);
}

TEST(ListBase, RemoveDuplicatesKeepsFirstOccurrences)
{
    TByteList list{"x", "y", "x", "z", "y"};
    list.GotoFirst();
    list.RemoveDuplicates();
    EXPECT_EQ(list.Join(), "xyz");
    EXPECT_EQ(list.m_removed, 2);
    // The cursor is dropped even though the node it stood on, the first x, is still in the list.
    EXPECT_EQ(list.GetCurrentNode(), nullptr);
    // Equal nodes need not be neighbours. Of nine nodes the first b, a, c and d stay in their
    // order and the other five go.
    TByteList runs{"b", "a", "b", "c", "a", "a", "d", "c", "b"};
    runs.RemoveDuplicates();
    EXPECT_EQ(runs.Join(), "bacd");
    EXPECT_EQ(runs.m_removed, 5);
    EXPECT_EQ(runs.GetCount(), 4);
}

TEST(ListBase, AssignAndCopy)
{
    TByteList list{"a", "b"};
    // Assigning a list to itself must keep its content; clearing the target before copying would
    // lose it.
    list.Assign(list);
    EXPECT_EQ(list.Join(), "ab");
    TByteList other{"z"};
    other.Assign(list);
    EXPECT_EQ(other.Join(), "ab");
    TByteList copy(list);
    EXPECT_EQ(copy.Join(), "ab");
    EXPECT_NE(copy.GetHead(), list.GetHead());
}

TEST(ListBase, CursorMoves)
{
    TByteList list{"a", "b", "c"};
    EXPECT_TRUE(list.GotoLast());
    EXPECT_EQ(list.Current(), "c");
    std::string back;
    for (bool more = true; more; more = list.GotoPrev())
        back += list.Current();
    EXPECT_EQ(back, "cba");
    EXPECT_EQ(list.GetCurrentNode(), nullptr);
    EXPECT_TRUE(list.GotoPrev()); // from none: the last node
    EXPECT_EQ(list.Current(), "c");
    EXPECT_TRUE(list.GotoIndex(1));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    // A failed move does not keep the old position: the index falls from 1 to 0. As 0 is also the
    // index of the first node, GetCurrentNode is the call that tells whether there is a current
    // one.
    EXPECT_FALSE(list.GotoIndex(3));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    list.GotoIndex(1);
    list.RemoveCurrent();
    EXPECT_EQ(list.GetCurrentIndex(), 1); // the resume node c becomes current
    EXPECT_EQ(list.Current(), "c");
    list.GotoFirst();
    list.GotoNext();
    EXPECT_TRUE(list.GotoPrev()); // through the predecessor cached by GotoNext
    EXPECT_EQ(list.Current(), "a");
    EXPECT_FALSE(TByteList().GotoFirst());
    EXPECT_FALSE(TByteList().GotoLast());
    EXPECT_FALSE(TByteList().GotoPrev());
}

TEST(ListBase, FindAndUpdate)
{
    TByteList list{"a", "b", "b"};
    // Find stops at the first match, so of the two b nodes the one at index 1 becomes current.
    EXPECT_TRUE(list.Find(TByteNode("b")));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_FALSE(list.Find(TByteNode("q")));
    // The failed search before this left no current node, so there is nothing to update and the
    // update hook is not called.
    EXPECT_EQ(list.UpdateCurrent(TByteNode("x")), 0);
    list.GotoFirst();
    EXPECT_EQ(list.UpdateCurrent(TByteNode("x")), 1);
    EXPECT_EQ(list.UpdateAt(2, TByteNode("y")), 1);
    EXPECT_EQ(list.UpdateAt(3, TByteNode("y")), 0);
    EXPECT_EQ(list.Join(), "xby");
    EXPECT_EQ(list.m_updated, 2);
}

TEST(ListBase, RemovalsAndCounts)
{
    TByteList list{"a", "b", "c", "d"};
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.RemoveFirst(), 1);
    EXPECT_EQ(list.RemoveLast(), 1);
    EXPECT_EQ(list.RemoveAt(5), 0);
    EXPECT_EQ(list.RemoveAt(-1), 0);
    EXPECT_EQ(list.Join(), "bc");
    // No cursor move has been made on this list, so there is no current node to remove.
    EXPECT_EQ(list.RemoveCurrent(), 0);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.RemoveFirst(), 0);
    EXPECT_EQ(list.RemoveLast(), 0);
    EXPECT_EQ(list.GetNode(0), nullptr);
}

TEST(ListBase, SetOperationsTable)
{
    TByteList a{"a", "b", "b"};
    TByteList b{"b", "c"};
    TByteList result{"old"};
    // Repeated elements are kept and not merged. The intersection takes each element of a that
    // occurs in b, hence both b nodes; the union is all of a followed by what only b has; the
    // symmetric difference is what only a has followed by what only b has. Each call replaces the
    // former content of the result.
    result.SetConcat(a, b);
    EXPECT_EQ(result.Join(), "abbbc");
    result.SetIntersection(a, b);
    EXPECT_EQ(result.Join(), "bb");
    result.SetUnion(a, b);
    EXPECT_EQ(result.Join(), "abbc");
    result.SetSymmetricDifference(a, b);
    EXPECT_EQ(result.Join(), "ac");
    // The target is also the first operand, so its nodes must stay readable until the result has
    // been built.
    a.SetUnion(a, b); // this list as an operand
    EXPECT_EQ(a.Join(), "abbc");
}

TEST(ListBase, Reverse)
{
    TByteList list{"a", "b", "c"};
    list.GotoFirst();
    list.Reverse();
    EXPECT_EQ(list.Join(), "cba");
    EXPECT_EQ(list.GetCurrentNode(), nullptr);
}

TEST(ListBase, NodeData)
{
    TByteNode node("abc");
    EXPECT_TRUE(node.HasData());
    EXPECT_EQ(node.GetSize(), 3);
    node.SetData("xy", 2);
    EXPECT_EQ(node.Text(), "xy");
    TByteNode copy(node);
    EXPECT_EQ(copy.GetData(), node.GetData()); // shares the payload block
}

TEST(ListBase, TakeFirstHandsOverTheHeadAndKeepsTheCursorValid)
{
    TByteList list{"a", "b", "c"};
    list.GotoFirst(); // a is current; taking it moves the walk on to b
    // The list gives up ownership of the node it returns, so the unique_ptr has to delete it. The
    // removal hook is still called, as the count below shows.
    std::unique_ptr<TListBaseNode> taken(list.TakeFirst());
    ASSERT_TRUE(taken);
    EXPECT_EQ(static_cast<TByteNode*>(taken.get())->Text(), "a");
    EXPECT_EQ(list.Join(), "bc");
    EXPECT_EQ(list.m_removed, 1);
    EXPECT_TRUE(list.GotoNext());
    EXPECT_EQ(list.Current(), "b");
    TByteList empty;
    EXPECT_EQ(empty.TakeFirst(), nullptr);
}
