/*
 * Tests byte buffers that share one counted block until one of the objects writes. Copies and
 * assignments raise the block's count, while SetData, MakeUnique and Release take an object off
 * it. Comparing data addresses shows whether a block is shared or has been replaced, and
 * GetShareCount shows how many objects hold it. The last test runs this traffic from several
 * threads at once.
 */
#include "lib/share_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes the length from GetSize rather than from a terminator, so zero bytes stay part of the
// text.
std::string Text(const TShareObject& object)
{
    return std::string(object.GetData(), static_cast<size_t>(object.GetSize()));
}

// Counts the blocks it frees, to show which FreeBlock runs.
class TCountingObject : public TShareObject {
public:
    using TShareObject::TShareObject;
    ~TCountingObject() override
    {
        // The base destructor would use the base FreeBlock; drop it here.
        Release();
    }
    int m_freed = 0;

protected:
    // Only the count is added; the base still does the freeing.
    void FreeBlock(TShareBlock* block) override
    {
        ++m_freed;
        TShareObject::FreeBlock(block);
    }
};

} // namespace

TEST(ShareObject, CopySharesAndWriteCopies)
{
    TShareObject first("abc", 3);
    TShareObject copy(first);
    EXPECT_EQ(first.GetData(), copy.GetData());
    EXPECT_EQ(first.GetShareCount(), 2);
    // Writing to a shared block gives copy a block of its own, and the count of the old one falls
    // from 2 to 1.
    copy.SetData("xy", 2);
    EXPECT_NE(first.GetData(), copy.GetData());
    EXPECT_EQ(Text(first), "abc");
    EXPECT_EQ(Text(copy), "xy");
    EXPECT_EQ(first.GetShareCount(), 1);
    EXPECT_EQ(copy.GetShareCount(), 1);
}

TEST(ShareObject, MakeUniqueCopiesOnlyASharedBlock)
{
    TShareObject first("abc", 3);
    const char* before = first.GetData();
    first.MakeUnique();
    EXPECT_EQ(first.GetData(), before);
    TShareObject copy(first);
    copy.MakeUnique();
    EXPECT_NE(copy.GetData(), before);
    EXPECT_EQ(Text(copy), "abc");
    EXPECT_EQ(first.GetShareCount(), 1);
}

// A block held by one object is kept when it has room: Resize(4) on 6 bytes moves nothing and
// leaves the size at 6. A shared block must be left even though it has room, or a later write
// would show in the other object.
TEST(ShareObject, ResizeReusesAPrivateBlockWithRoom)
{
    TShareObject object("abcdef", 6);
    const char* before = object.GetData();
    object.Resize(4);
    EXPECT_EQ(object.GetData(), before);
    EXPECT_EQ(object.GetSize(), 6); // the used size is kept
    TShareObject copy(object);
    copy.Resize(4);
    EXPECT_NE(copy.GetData(), before);
    EXPECT_EQ(Text(object), "abcdef");
    object.Resize(0);
    EXPECT_EQ(object.GetSize(), 0);
}

// Without a block the share count is 0, yet GetData still points to an empty string, so callers
// need no null check. A null source gives an empty object whatever size is passed.
TEST(ShareObject, EmptyObjectsHaveNoBlock)
{
    TShareObject object("abc", 3);
    object.SetData("x", 0);
    EXPECT_EQ(object.GetSize(), 0);
    EXPECT_EQ(object.GetShareCount(), 0);
    ASSERT_NE(object.GetData(), nullptr);
    EXPECT_STREQ(object.GetData(), "");
    EXPECT_EQ(TShareObject(nullptr, 5).GetSize(), 0);
}

// Bytes decide first, and on a common beginning the shorter one is less: "ab" is below "abc". As a
// signed char, \xE4 would be negative and sort before "a". The zero bytes in the last row must not
// end the comparison, so its strings are built with their length.
TEST(ShareObject, CompareTable)
{
    struct Case {
        std::string a;
        std::string b;
        int result;
    } cases[] = {
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"abc", "abc", 0},
        {"a", "b", -1},
        {"\xE4", "a", 1}, // unsigned bytes
        {std::string("a\0b", 3), std::string("a\0c", 3), -1},
    };
    for (const auto& c : cases) {
        TShareObject a(c.a.data(), static_cast<int32_t>(c.a.size()));
        TShareObject b(c.b.data(), static_cast<int32_t>(c.b.size()));
        EXPECT_EQ(a.Compare(b), c.result) << c.a << " / " << c.b;
        EXPECT_EQ(a == b, c.result == 0);
        EXPECT_EQ(a < b, c.result < 0);
    }
}

TEST(ShareObject, AssignSharesAndSelfAssignChangesNothing)
{
    TShareObject first("abc", 3);
    TShareObject second;
    second = first;
    EXPECT_EQ(first.GetShareCount(), 2);
    // Assigning a block that is already held must leave its count at 2; one count too many would
    // keep the block for ever, one too few would free it early.
    second = first; // already sharing
    first = first;
    first.Assign(first);
    EXPECT_EQ(first.GetShareCount(), 2);
    TShareObject other("x", 1);
    second = other;
    EXPECT_EQ(first.GetShareCount(), 1);
    EXPECT_EQ(other.GetShareCount(), 2);
}

// The source points into the very block being written. With offset 2 and size 4 the ranges overlap
// and must still give "cdef". The shared case must copy before it lets go of the block, and the
// sharer keeps all six bytes.
TEST(ShareObject, SetDataFromItsOwnBlock)
{
    struct Case {
        int offset;
        int size;
        bool shared;
        const char* expected;
    } cases[] = {
        {0, 6, false, "abcdef"},
        {2, 4, false, "cdef"},
        {1, 2, false, "bc"},
        {2, 4, true, "cdef"},
    };
    for (const auto& c : cases) {
        TShareObject object("abcdef", 6);
        TShareObject sharer;
        if (c.shared)
            sharer = object;
        object.SetData(object.GetData() + c.offset, c.size);
        EXPECT_EQ(Text(object), c.expected) << c.offset;
        if (c.shared) {
            EXPECT_EQ(Text(sharer), "abcdef");
        }
    }
}

// The object that drops the last reference does the freeing, so its counter rises. "abc" outlives
// copy because first holds it; Assign then frees it and first counts 1. Releasing "y" frees
// nothing, as other still has it.
TEST(ShareObject, LastSharerFreesThroughItsFreeBlock)
{
    TCountingObject first("abc", 3);
    {
        TCountingObject copy(first);
        copy.SetData("x", 1); // the shared block stays with first
        EXPECT_EQ(copy.m_freed, 0);
    }
    TCountingObject other("y", 1);
    first.Assign(other); // first drops the last reference to "abc"
    EXPECT_EQ(first.m_freed, 1);
    first.Release(); // other still holds "y"
    EXPECT_EQ(first.m_freed, 1);
}

TEST(ShareObject, ReleaseIfFilled)
{
    TShareObject object("ab", 2);
    object.ReleaseIfFilled();
    EXPECT_EQ(object.GetSize(), 0);
    // A second call on the now empty object must do nothing.
    object.ReleaseIfFilled();
    EXPECT_EQ(object.GetSize(), 0);
}

TEST(ShareObject, SharersWriteInManyThreads)
{
    // Each thread copies the shared original and writes its copy, so the
    // count of the original's block goes up and down concurrently.
    const std::string original(100, 'o');
    TShareObject source(original.data(), static_cast<int32_t>(original.size()));
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<TShareObject> sharers(kThreads);
    for (auto& sharer : sharers)
        sharer = source;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread changes only its own element, and source is only read, so the block's
            // count is the one thing they all alter.
            TShareObject& mine = sharers[t];
            for (int i = 0; i < kRounds; ++i) {
                TShareObject copy(source);
                if (copy.GetSize() != 100 || copy.GetData()[0] != 'o')
                    ++wrong;
                char byte = static_cast<char>('a' + t);
                copy.SetData(&byte, 1);
                // Each round takes mine off the shared block and puts it back, so the count ends
                // as it began: eight sharers and source make 9.
                mine.MakeUnique();
                mine = source;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(source.GetShareCount(), kThreads + 1);
    sharers.clear();
    EXPECT_EQ(source.GetShareCount(), 1);
    EXPECT_EQ(Text(source), original);
}
