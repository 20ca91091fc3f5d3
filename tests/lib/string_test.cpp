/*
 * Checks TString from the outside through its text, sizes, share counts and data pointers. Two
 * empty states run through the checks: a string without a block has size 0 yet reads as "", while
 * an empty block holds the NUL alone and has size 1. Copies share one block until one of them
 * changes, so several tests keep a second string and check that it still reads as before. The
 * tables run literals through one loop, and the aliasing test feeds a string parts of itself.
 */
#include "lib/string.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// A string without a block is written as null in the tables below.
TString Make(const char* text)
{
    return text ? TString(text) : TString();
}

// The attribute makes the compiler check each call's arguments against the format, argument 2,
// starting at argument 3. It stands on a separate declaration because GCC rejects it in this place
// on a definition.
int CollectFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CollectFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A lambda without captures converts to a plain function pointer, so the target string has to
    // travel through the void* argument.
    int count = FormatToCallback([](void* data, int c) { static_cast<std::string*>(data)->push_back(static_cast<char>(c)); },
                                 &out, format, args);
    va_end(args);
    return count;
}

} // namespace

TEST(String, SizesAndCharacters)
{
    TString text("abc");
    // The size counts the terminating NUL and the length does not, so "abc" gives 4 and 3.
    EXPECT_EQ(text.GetSize(), 4);
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetChar(0), 'a');
    // Index 3 is the NUL itself; 4 and -1 lie outside the text and must read as 0 too.
    EXPECT_EQ(text.GetChar(3), 0);
    EXPECT_EQ(text.GetChar(4), 0);
    EXPECT_EQ(text.GetChar(-1), 0);
    TString none;
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_STREQ(none.GetData(), "");
    EXPECT_EQ(none.GetChar(0), 0);
    // With a count, an embedded NUL is kept: three characters and the terminator make 4. Null text
    // with a count still gives an empty block, but null without a count gives no block.
    EXPECT_EQ(TString("a\0b", 3).GetSize(), 4);
    EXPECT_EQ(TString(nullptr, 3).GetSize(), 1);
    EXPECT_EQ(TString(static_cast<const char*>(nullptr)).GetSize(), 0);
}

TEST(String, FindCharAndText)
{
    TString text("hello");
    // The result points into the string's own block, at the first of the two matches.
    EXPECT_EQ(text.FindChar('l'), text.GetData() + 2);
    EXPECT_EQ(text.FindChar('z'), nullptr);
    EXPECT_EQ(text.FindText("lo"), text.GetData() + 3);
    // The text ends after "lo", so a partial match at the end must not count as a hit.
    EXPECT_EQ(text.FindText("low"), nullptr);
    EXPECT_EQ(text.FindText(nullptr), nullptr);
    EXPECT_EQ(TString().FindChar('a'), nullptr);
    // Without a block even the empty text is not found.
    EXPECT_EQ(TString().FindText(""), nullptr);
}

TEST(String, CompareTable)
{
    // A string without a block sorts after every string that has one, even "". The byte 0xE4 must
    // compare as unsigned: 228 sorts after 'z' at 122, while as a signed char it would be -28 and
    // sort before it.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", nullptr, -1},
        {nullptr, "", 1},
        {nullptr, nullptr, 0},
        {"a", "b", -1},
        {"b", "a", 1},
        {"ab", "abc", -1},
        {"abc", "abc", 0},
        {"\xE4", "z", 1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        int result = Make(c.a).Compare(Make(c.b));
        // Reduces the result to -1, 0 or 1, because only the sign of Compare is fixed, not its
        // size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << (c.a ? c.a : "(none)") << " / " << (c.b ? c.b : "(none)");
    }
    EXPECT_TRUE(TString("x") == TString("x"));
    EXPECT_TRUE(TString("a") < TString("b"));
}

TEST(String, AppendToACopyLeavesTheOriginal)
{
    TString first("abc");
    TString copy(first);
    EXPECT_EQ(first.GetShareCount(), 2);
    // The append has to give the copy a block of its own first; that drops the original's share
    // count from 2 to 1.
    copy += "def";
    EXPECT_STREQ(first.GetData(), "abc");
    EXPECT_STREQ(copy.GetData(), "abcdef");
    EXPECT_EQ(first.GetShareCount(), 1);
}

TEST(String, AppendVariants)
{
    TString empty;
    empty += "";
    EXPECT_EQ(empty.GetSize(), 1); // a block holding only the NUL
    TString none;
    // Unlike += "" above, AppendText with empty text leaves a string without a block as it is.
    none.AppendText("");
    EXPECT_EQ(none.GetSize(), 0);
    none.AppendAndEnd("xyz", 2);
    EXPECT_STREQ(none.GetData(), "xy");
    none += 'c';
    none.AppendChar('d');
    none += TString("!");
    EXPECT_STREQ(none.GetData(), "xycd!");
    EXPECT_EQ(none.GetLength(), 5);
    EXPECT_EQ((TString() + TString()).GetSize(), 1);
    EXPECT_STREQ((TString("a") + "b").GetData(), "ab");
    EXPECT_STREQ(("a" + TString("b")).GetData(), "ab");
    EXPECT_STREQ((TString("a") + TString("b")).GetData(), "ab");
}

TEST(String, AppendInPlaceUsesSpareRoom)
{
    TString text("abc");
    text.Replace("b", "bb"); // grows with room to spare
    // Taken after the Replace, which may itself move the text. An equal pointer after the append
    // then shows that no new block was made.
    const char* before = text.GetData();
    text += "x";
    EXPECT_EQ(text.GetData(), before);
    EXPECT_STREQ(text.GetData(), "abbcx");
}

// The source of each step lies in a block held by the string being changed, so the old text must
// stay readable until the result is complete.
TEST(String, SelfAliasingRegressions)
{
    TString text("abc");
    text = text;
    EXPECT_STREQ(text.GetData(), "abc");

    text += text;
    EXPECT_STREQ(text.GetData(), "abcabc");

    TString roomy("abc");
    roomy.Replace("b", "bb"); // spare capacity: the in-place append path
    roomy += roomy;
    EXPECT_STREQ(roomy.GetData(), "abbcabbc");
    // The source "abbc" ends at the very NUL that the append overwrites. Its length has to be
    // known before the first character is written, or the copy would chase its own end.
    roomy += roomy.GetData() + 4;
    EXPECT_STREQ(roomy.GetData(), "abbcabbcabbc");

    TString set("abcdef");
    // The five bytes from offset 2 are c, d, e, f and the NUL.
    set.SetData(set.GetData() + 2, 5);
    EXPECT_STREQ(set.GetData(), "cdef");
    set = set.GetData() + 1;
    EXPECT_STREQ(set.GetData(), "def");

    TString printed("xyz");
    EXPECT_EQ(printed.Printf("%s-%s", printed.GetData(), printed.GetData()), 7);
    EXPECT_STREQ(printed.GetData(), "xyz-xyz");
    // Now the block has two owners, and the sharer must keep the old text while it serves as the
    // argument.
    TString sharer(printed);
    printed.Printf("[%s]", sharer.GetData());
    EXPECT_STREQ(printed.GetData(), "[xyz-xyz]");
    EXPECT_STREQ(sharer.GetData(), "xyz-xyz");

    TString replaced("ab");
    replaced.Replace(replaced.GetData(), "-");
    EXPECT_STREQ(replaced.GetData(), "-");
    TString grown("ab");
    // The replacement is the whole old text "ab", so "a" becomes "ab" and the remaining "b"
    // follows: "abb".
    grown.Replace("a", grown.GetData());
    EXPECT_STREQ(grown.GetData(), "abb");

    TString part("abcdef");
    part.Substring(part, 3, 1, 0);
    EXPECT_STREQ(part.GetData(), "bcd");
}

TEST(String, RemoveCrLfTable)
{
    // Only the run of CR and LF at the end goes, in whatever order they come; those inside or in
    // front stay. If nothing is left the block goes too, whereas a text that was empty from the
    // start keeps its block.
    struct Case {
        const char* text;
        const char* result; // null: no block
    } cases[] = {
        {"\r\n", nullptr},
        {"\r\n\n\r", nullptr},
        {"a\r\nb", "a\r\nb"},
        {"ab\r\n\r", "ab"},
        {"ab\n", "ab"},
        {"", ""},
        {"\nab", "\nab"},
    };
    for (const auto& c : cases) {
        TString text(c.text);
        text.RemoveCrLf();
        if (c.result) {
            EXPECT_STREQ(text.GetData(), c.result);
            // The size tells an empty block (1) from none (0); the text alone reads as "" in both
            // cases.
            EXPECT_EQ(text.GetSize(), static_cast<int32_t>(std::string(c.result).size()) + 1);
        } else {
            EXPECT_EQ(text.GetSize(), 0) << c.text;
        }
    }
    TString none;
    none.RemoveCrLf();
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(String, RemoveCrLfCopiesOnlyWhenItChanges)
{
    TString first("a\r\nb");
    TString copy(first);
    copy.RemoveCrLf();
    // Nothing had to be removed, so the two strings still share one block.
    EXPECT_EQ(copy.GetData(), first.GetData());
    TString line("x\r\n");
    TString sharer(line);
    line.RemoveCrLf();
    EXPECT_STREQ(line.GetData(), "x");
    EXPECT_STREQ(sharer.GetData(), "x\r\n");
}

TEST(String, ReplaceTable)
{
    // Matches are taken from the left without overlap, so "aaa" with "aa" to "b" gives "ba".
    // Inserted text is not searched again, or "a" to "aa" would never end. An empty search text
    // changes nothing, and the 40-character replacement forces the text to outgrow its first
    // block.
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"aXa", "a", "aa", "aaXaa"},
        {"abab", "ab", "", ""},
        {"abc", "", "x", "abc"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "b", "0123456789012345678901234567890123456789", "a0123456789012345678901234567890123456789c"},
        {"abc", "abc", "xyz", "xyz"},
        {"abc", "z", "y", "abc"},
        {"a.b.c", ".", "\\", "a\\b\\c"},
    };
    for (const auto& c : cases) {
        TString text(c.text);
        text.Replace(c.from, c.to);
        EXPECT_STREQ(text.GetData(), c.result) << c.text << " " << c.from << " " << c.to;
        EXPECT_EQ(text.GetLength(), static_cast<int32_t>(std::string(c.result).size()));
    }
    TString emptied("abab");
    emptied.Replace("ab", "");
    EXPECT_EQ(emptied.GetSize(), 1); // length 0, block kept
    TString none;
    none.Replace("a", "b");
    EXPECT_EQ(none.GetSize(), 0);
    TString first("aXa");
    TString copy(first);
    // Even a replacement of equal length must not write into the shared block.
    copy.Replace("X", "Y");
    EXPECT_STREQ(first.GetData(), "aXa");
}

TEST(String, PrintfTable)
{
    TString text("xyz");
    EXPECT_EQ(text.Printf("%d", 42), 2);
    EXPECT_STREQ(text.GetData(), "42");
    // The fields take 5, 1, 3, 1 and 4 characters, 14 in all.
    EXPECT_EQ(text.Printf("%5s|%-3d|%04X", "ab", 7, 0xBEEFu), 14);
    EXPECT_STREQ(text.GetData(), "   ab|7  |BEEF");
    EXPECT_EQ(text.Printf("%s", ""), 0);
    // Empty output leaves no block, not an empty one.
    EXPECT_EQ(text.GetSize(), 0);
    std::string longText(1000, 'q');
    EXPECT_EQ(text.Printf("<%s>", longText.c_str()), 1002);
    EXPECT_EQ(text.GetLength(), 1002);
    const char* outside = "%s%n"; // outside text is passed as data, never as the format
    text.Printf("%s", outside);
    EXPECT_STREQ(text.GetData(), "%s%n");
}

TEST(String, FormatToCallback)
{
    std::string out;
    // The count is 1 + 2 + 3 = 6. A NUL passed to the callback would show up as a seventh
    // character in the collected string.
    EXPECT_EQ(CollectFormat(out, "%c%s%3d", 'a', "bc", 5), 6);
    EXPECT_EQ(out, "abc  5");
    out.clear();
    std::string longText(700, 'z');
    EXPECT_EQ(CollectFormat(out, "%s!", longText.c_str()), 701);
    EXPECT_EQ(out, longText + "!");
    TString target("old");
    target.Clear();
    // The string has no block after Clear, so the first character has to create one.
    AppendCharCallback(&target, 'k');
    EXPECT_STREQ(target.GetData(), "k");
}

TEST(String, UpperAndLower)
{
    // Only ASCII letters change case; the byte 0xE4 passes through both ways untouched.
    TString text("a1\xE4z");
    TString copy(text);
    text.Upper();
    EXPECT_STREQ(text.GetData(), "A1\xE4Z");
    EXPECT_STREQ(copy.GetData(), "a1\xE4z");
    text.Lower();
    EXPECT_STREQ(text.GetData(), "a1\xE4z");
    TString none;
    none.Upper();
    EXPECT_EQ(none.GetSize(), 0);
}

TEST(String, SubstringIsBounded)
{
    // The size is the characters copied, the NUL and the extra room: 3 + 1 + 2 = 6 in the second
    // case. A length past the end is cut, a negative offset counts as 0, and an offset past the
    // end or a negative length gives an empty block.
    struct Case {
        int length;
        int offset;
        int extra;
        const char* result;
        int size;
    } cases[] = {
        {3, 1, 0, "bcd", 4},
        {3, 1, 2, "bcd", 6},
        {10, 4, 0, "ef", 3},
        {3, 10, 0, "", 1},
        {-1, 0, 0, "", 1},
        {2, -5, 0, "ab", 3},
    };
    TString text("abcdef");
    for (const auto& c : cases) {
        // Starting with "old" exposes a call that leaves its target untouched.
        TString part("old");
        text.Substring(part, c.length, c.offset, c.extra);
        EXPECT_STREQ(part.GetData(), c.result) << c.length << "," << c.offset;
        EXPECT_EQ(part.GetSize(), c.size);
    }
    EXPECT_STREQ(text.GetData(), "abcdef");
}

TEST(String, AssignmentAndClear)
{
    TString text;
    text = "abc";
    EXPECT_EQ(text.GetSize(), 4);
    TString other;
    other = text;
    EXPECT_EQ(other.GetData(), text.GetData());
    text = static_cast<const char*>(nullptr);
    EXPECT_EQ(text.GetSize(), 0);
    other.Clear();
    EXPECT_EQ(other.GetSize(), 0);
    EXPECT_STREQ(StringSection().GetName(), "String");
}
