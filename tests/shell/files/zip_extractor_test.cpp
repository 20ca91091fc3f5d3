/*
 * Checks what extraction leaves on the drive and which messages it sends. Most tests describe an
 * entry, turn it into an archive with BuildZip, write that to the temporary drive C:, extract
 * entry 0 through TUnzip and compare the resulting file on the host. Streams that zlib cannot make
 * are either read from stored archives or put together bit by bit with TBitWriter. The messages
 * string keeps growing over a test, so loops that search it for one case's text clear it first.
 * Tests of failures and replacements also count the files in the folder, which shows a temporary
 * file left behind.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "kernel/console_break.h"
#include "kernel/files.h"
#include "shell/files/zip_entry.h"
#include "shell/files/zip_explode.h"
#include "shell/files/zip_reader.h"
#include "tests/shell/files/zip_builder.h"
#include "tests/shell/files/zip_fixture.h"

namespace {

// Joined by the preprocessor's literal concatenation, so VORN_TESTDATA must be a string literal.
const std::string kTestData = VORN_TESTDATA "/zip/";

// Reads in binary so that line ends stay as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(kTestData + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a CR before every LF, also one that already has a CR, so the input must have bare LF line
// ends.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Bit writer for hand-made shrunk streams: codes of varying width, low bit first.
struct TBitWriter {
    std::string bytes;
    // Between calls it holds only the bits that do not fill a byte yet, at most 7.
    uint32_t buffer = 0;
    int count = 0;
    // New bits go above the waiting ones. 'A' in 9 bits emits 0x41 and leaves one zero bit; 'B' is
    // then shifted by one and emits 0x84. The code must not have bits beyond the given width, or
    // they would mix with the next code.
    void Put(uint32_t code, int bits)
    {
        buffer |= code << count;
        count += bits;
        while (count >= 8) {
            bytes += static_cast<char>(buffer & 0xFF);
            buffer >>= 8;
            count -= 8;
        }
    }
    // Pads the last byte with zero bits. The waiting bits are not reset, so this is called once,
    // at the end.
    std::string Finish()
    {
        if (count > 0)
            bytes += static_cast<char>(buffer & 0xFF);
        return bytes;
    }
};

class ZipExtractTest : public ZipFixture {
protected:
    // Writes the archive, opens it and extracts entry 0 to c:\out\<name>.
    bool ExtractOne(const TZipTestEntry& entry, const std::string& outName = "out/file")
    {
        // outName is relative to the root of C: and carries its own folder, as in the default
        // out/file.
        TZipTestArchive archive;
        archive.entries = {entry};
        WriteHost("a.zip", BuildZip(archive));
        return ExtractArchive("c:\\a.zip", outName);
    }

    // c:\a.zip with one entry "f" holding "content", opened; c:\same holds
    // the entry extracted, c:\other something else, c:\folder is a folder.
    std::unique_ptr<TUnzip> OpenOneEntryScene()
    {
        TZipTestArchive archive;
        TZipTestEntry entry;
        entry.name = "f";
        entry.data = "content";
        archive.entries = {entry};
        WriteHost("a.zip", BuildZip(archive));
        auto reader = std::make_unique<TUnzip>("c:\\a.zip");
        EXPECT_EQ(reader->GetEntryCount(), 1);
        // Extracting, instead of writing the same text, also gives the file the entry's time,
        // which NeedsExtract compares.
        EXPECT_TRUE(reader->GetEntry(0)->Extract("c:\\same"));
        WriteHost("other", "different");
        std::filesystem::create_directories(Host("folder"));
        return reader;
    }

    // Returns false for an archive that does not open, has no entries or has an unusable first
    // entry, as well as for a failed extraction. Tests that expect a certain failure therefore
    // look at the messages too.
    bool ExtractArchive(const std::string& path, const std::string& outName)
    {
        TUnzip reader;
        // Installed before Open so that messages sent while opening are collected as well.
        reader.SetLevelCallback(Collect, &messages);
        if (!reader.Open(path.c_str()) || reader.GetEntryCount() < 1 || !reader.GetEntry(0)->IsValid())
            return false;
        std::string out = "c:\\" + outName;
        return reader.GetEntry(0)->Extract(out.c_str());
    }
};

TEST_F(ZipExtractTest, DecodesEachMethod)
{
    std::string big;
    // Repeats every 9 bytes, but each run of 1000 bytes is shifted by 0, 1 or 2, so the text packs
    // well without being the same all through.
    for (int i = 0; i < 100000; ++i)
        big += static_cast<char>("abcdefgh\n"[i % 9] + (i / 1000 % 3));
    struct Case {
        const char* what;
        uint16_t method;
        std::string data;
        std::string raw = {};
    } cases[] = {
        {"empty stored", 0, ""},
        {"one block stored", 0, std::string(32768, 's')},
        {"large stored", 0, big},
        {"empty deflated", 8, ""},
        {"large deflated", 8, big},
        {"deflated with bytes after the stream", 8, "short", RawDeflate("short") + "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipTestEntry entry;
        entry.name = "f";
        entry.method = c.method;
        entry.data = c.data;
        // An empty raw lets BuildZip pack the data itself. In the last case the declared packed
        // size includes the 8 bytes of "trailing", and extraction must still succeed with just
        // "short".
        entry.raw = c.raw;
        EXPECT_TRUE(ExtractOne(entry)) << messages;
        EXPECT_EQ(ReadHost("out/file"), c.data);
    }
}

TEST_F(ZipExtractTest, StubAndDescriptorsAreFollowed)
{
    TZipTestArchive archive;
    // The stored offsets do not count these 100 bytes, so the reader has to work out the shift to
    // find the entries.
    archive.prefix = std::string(100, '#');
    for (int i = 0; i < 3; ++i) {
        TZipTestEntry entry;
        entry.name = "f" + std::to_string(i);
        entry.method = 8;
        // Only the middle entry has a descriptor, so the entry after it is found only by its
        // directory offset, not by adding up local headers.
        entry.descriptor = i == 1;
        // Size and letter differ per entry: 1000 times 'a', 1001 times 'b', 1002 times 'c'. Data
        // taken from the wrong entry would show.
        entry.data = std::string(1000 + i, static_cast<char>('a' + i));
        archive.entries.push_back(entry);
    }
    WriteHost("a.zip", BuildZip(archive));
    TUnzip reader("c:\\a.zip");
    ASSERT_EQ(reader.GetEntryCount(), 3);
    for (int i = 0; i < 3; ++i) {
        std::string out = "c:\\f" + std::to_string(i);
        EXPECT_TRUE(reader.GetEntry(i)->Extract(out.c_str()));
        EXPECT_EQ(ReadHost("f" + std::to_string(i)), archive.entries[i].data);
    }
}

TEST_F(ZipExtractTest, TextEntriesGetCrLf)
{
    // The CR is byte 8191 and the LF byte 8192, so the pair is split when input comes in blocks of
    // 8192 bytes.
    std::string split = std::string(8191, 'a') + "\r\n" + "b";
    // Line ends at every place of an 8-byte word, behind runs of every length.
    std::string lines;
    std::string crLfLines;
    // Runs of 0, 3, 6 and so on end in a lone CR, the others in a lone LF. The next run is never
    // empty, so a CR is never followed by an LF and each end must become its own CR LF.
    for (size_t length = 0; length < 20; ++length) {
        lines += std::string(length, 'x') + (length % 3 == 0 ? "\r" : "\n");
        crLfLines += std::string(length, 'x') + "\r\n";
    }
    // The last case gives its length, 27, because a NUL inside the text would otherwise end the
    // literal there.
    struct Case {
        const char* what;
        std::string data;
        std::string written;
    } cases[] = {
        {"lone LF", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"CR LF kept", "one\r\ntwo", "one\r\ntwo"},
        {"lone CR", "one\rtwo", "one\r\ntwo"},
        {"end mark dropped", "text\x1A", "text"},
        {"CR LF across input blocks", split, split},
        {"line ends in long text", lines, crLfLines},
        {"other control bytes kept", std::string("tab\there\0nul and more text\f", 27),
         std::string("tab\there\0nul and more text\f", 27)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t method : {0, 8}) {
            TZipTestEntry entry;
            entry.name = "t.txt";
            entry.method = method;
            // The text bit turns the conversion on. BuildZip takes size and CRC from the text
            // before conversion, so extraction must check them against the decoded bytes, not the
            // written ones.
            entry.internal = 1;
            entry.data = c.data;
            EXPECT_TRUE(ExtractOne(entry)) << messages;
            EXPECT_EQ(ReadHost("out/file"), c.written);
        }
    }
}

TEST_F(ZipExtractTest, FixturesOfOldMethods)
{
    std::string first = ReadFixture("first.txt");
    // Stops here when the fixture is missing, since an empty text would make the comparisons below
    // meaningless.
    ASSERT_EQ(first.size(), 1092u);
    struct Case {
        const char* archive;
        std::string expected;
        const char* verb;
    } cases[] = {
        {"shrink.zip", ToCrLf(first), "unshrinking: c:\\out\\first"},
        {"implode.zip", first, "  exploding: c:\\out\\first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        WriteHost(c.archive, ReadFixture(c.archive));
        // Cleared so that the verb found below belongs to this archive; it tells which decoder
        // ran.
        messages.clear();
        EXPECT_TRUE(ExtractArchive(std::string("c:\\") + c.archive, "out\\first")) << messages;
        EXPECT_EQ(ReadHost("out/first"), c.expected);
        EXPECT_NE(messages.find(c.verb), std::string::npos) << messages;
    }
}

TEST_F(ZipExtractTest, FailuresKeepTheExistingFile)
{
    TZipTestEntry badCrc;
    badCrc.name = "f";
    badCrc.method = 8;
    badCrc.data = "new content";
    badCrc.badCrc = true;
    TZipTestEntry badStream = badCrc;
    badStream.badCrc = false;
    // The first three bits are all ones: a final block of type 3, which deflate reserves, so
    // decoding fails at once.
    badStream.raw = "\xFF\xFF\xFF\xFF";
    TZipTestEntry encrypted = badCrc;
    encrypted.badCrc = false;
    // Bit 0 of the flag word marks an encrypted entry.
    encrypted.flags = 1;
    TZipTestEntry tooLong = badCrc;
    tooLong.badCrc = false;
    // The stream unpacks to 5000 bytes while the headers declare the 11 of "new content".
    tooLong.raw = RawDeflate(std::string(5000, 'x'));
    struct Case {
        const char* what;
        TZipTestEntry entry;
        const char* message;
    } cases[] = {
        {"bad CRC", badCrc, " bad CRC "},
        {"bad stream", badStream, " extract failed"},
        {"encrypted", encrypted, "encrypted"},
        {"more data than declared", tooLong, " extract failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHost("out/file", "old content");
        messages.clear();
        EXPECT_FALSE(ExtractOne(c.entry));
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(ReadHost("out/file"), "old content");
        // Exactly one file means the failed output was not left beside the old one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")), {}), 1);
        // Without an old file, the failed output is removed too.
        std::filesystem::remove(Host("out/file"));
        EXPECT_FALSE(ExtractOne(c.entry));
        EXPECT_FALSE(std::filesystem::exists(Host("out/file")));
    }
}

TEST_F(ZipExtractTest, CtrlCRemovesTheOutput)
{
    TZipTestEntry entry;
    entry.name = "f";
    entry.method = 8;
    entry.data = std::string(100000, 'n');
    // The handler must be in place before the signal is raised, because SIGINT by default ends the
    // test program.
    ASSERT_TRUE(CatchConsoleBreak());
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        std::filesystem::remove_all(Host("out"));
        if (existing)
            WriteHost("out/file", "old");
        // raise returns after the handler has run, so the break is already pending when the
        // extraction starts.
        raise(SIGINT);
        EXPECT_FALSE(ExtractOne(entry));
        // Without this the pending break would also stop the extraction of the next round.
        ClearConsoleBreak();
        EXPECT_EQ(std::filesystem::exists(Host("out/file")) ? ReadHost("out/file") : "", existing ? "old" : "");
        // The iterator throws when the folder is missing, so a stopped extraction must still leave
        // the folder, empty if there was no old file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")), {}), existing ? 1 : 0);
    }
}

TEST_F(ZipExtractTest, ReadOnlyFileIsLeftAlone)
{
    TZipTestEntry entry;
    entry.name = "f";
    entry.data = "new";
    WriteHost("out/file", "old");
    std::filesystem::permissions(Host("out/file"), std::filesystem::perms::owner_read);
    // The second run shows that the first failure did not lift the protection or change the file.
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(ExtractOne(entry));
        EXPECT_EQ(ReadHost("out/file"), "old");
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")), {}), 1);
    }
}

TEST_F(ZipExtractTest, TimeThatCannotBeSetKeepsTheData)
{
    TZipTestEntry entry;
    entry.name = "f";
    entry.method = 8;
    entry.data = "new";
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        std::filesystem::remove_all(Host("out"));
        if (existing)
            WriteHost("out/file", "old");
        // Set anew in each round and before the extraction. The failed time must not turn the
        // result into a failure, with or without an old file to replace.
        FailNextCall(Gate::SetFileTime);
        EXPECT_TRUE(ExtractOne(entry)) << messages;
        EXPECT_EQ(ReadHost("out/file"), "new");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")), {}), 1);
    }
}

TEST_F(ZipExtractTest, ReplacesAnExistingFileAndCreatesDirectories)
{
    // 26 bytes against 3, so a replacement that did not cut the old file would leave a visible
    // tail.
    WriteHost("out/file", "old content that is longer");
    TZipTestEntry entry;
    entry.name = "f";
    entry.method = 8;
    entry.data = "new";
    EXPECT_TRUE(ExtractOne(entry)) << messages;
    EXPECT_EQ(ReadHost("out/file"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")), {}), 1);
    // None of the three folders exists yet, so the extraction must create the whole chain.
    EXPECT_TRUE(ExtractOne(entry, "deep/er/still/file"));
    EXPECT_EQ(ReadHost("deep/er/still/file"), "new");
}

TEST_F(ZipExtractTest, NeedsExtractComparesTimeSizeAndCrc)
{
    TZipTestArchive archive;
    TZipTestEntry entry;
    entry.name = "f.txt";
    entry.data = "content";
    TZipTestEntry directory;
    directory.name = "sub/";
    TZipTestEntry text;
    text.name = "t.txt";
    text.internal = 1;
    text.data = "one\ntwo\n\nthree";
    archive.entries = {entry, directory, text};
    WriteHost("a.zip", BuildZip(archive));
    TUnzip reader("c:\\a.zip");
    ASSERT_EQ(reader.GetEntryCount(), 3);
    TUnzipEntry& file = *reader.GetEntry(0);
    EXPECT_TRUE(file.NeedsExtract("c:\\f.txt"));
    ASSERT_TRUE(file.Extract("c:\\f.txt"));
    EXPECT_FALSE(file.NeedsExtract("c:\\f.txt"));
    // Same length as "content" and different only in the last letter. With the entry's time set
    // below, size and time match and only the CRC can tell the files apart.
    WriteHost("f.txt", "contenT");
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("c:\\f.txt", 0, handle));
    // Rewriting the file gave it a new time, which alone would make it count as different.
    SetFileTime(handle, file.GetTime());
    CloseFile(handle);
    EXPECT_TRUE(file.NeedsExtract("c:\\f.txt"));
    // A path that ends in a slash needs no extraction, even though this folder was never created.
    EXPECT_FALSE(reader.GetEntry(1)->NeedsExtract("c:\\sub/"));
    // A text entry written with CR LF line ends counts as equal to itself.
    ASSERT_TRUE(reader.GetEntry(2)->Extract("c:\\t.txt"));
    // 14 bytes in the archive become 17 on the drive, one more for each of the three line ends. A
    // plain size comparison would call the file different.
    EXPECT_EQ(ReadHost("t.txt"), "one\r\ntwo\r\n\r\nthree");
    EXPECT_FALSE(reader.GetEntry(2)->NeedsExtract("c:\\t.txt"));
}

TEST_F(ZipExtractTest, NeedsExtractTellsWhetherAFileIsThere)
{
    std::unique_ptr<TUnzip> reader = OpenOneEntryScene();
    TUnzipEntry& file = *reader->GetEntry(0);
    struct Case {
        const char* path;
        bool needs;
        bool existing;
    } cases[] = {
        {"c:\\missing", true, false},
        {"c:\\same", false, true},
        {"c:\\other", true, true},
        {"c:\\folder", false, false},
        {"c:\\dir/", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts with the wrong answer, so a call that leaves the flag untouched fails the check.
        bool existing = !c.existing;
        EXPECT_EQ(file.NeedsExtract(c.path, existing), c.needs);
        EXPECT_EQ(existing, c.existing);
    }
    // What was found is what the extraction uses: the existing file is
    // replaced through a temporary, the missing one written directly.
    for (const char* name : {"other", "missing"}) {
        SCOPED_TRACE(name);
        std::string path = std::string("c:\\") + name;
        bool existing = false;
        ASSERT_TRUE(file.NeedsExtract(path.c_str(), existing));
        // The flag from NeedsExtract is passed on unchanged; it selects the way of writing.
        ASSERT_TRUE(file.Extract(path.c_str(), existing));
        EXPECT_EQ(ReadHost(name), "content");
    }
    // a.zip, same, other, folder and the newly written missing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("")), {}), 5);
}

TEST_F(ZipExtractTest, ExtractIfNeededWritesOnlyWhatDiffers)
{
    std::unique_ptr<TUnzip> reader = OpenOneEntryScene();
    TUnzipEntry& file = *reader->GetEntry(0);
    struct Case {
        const char* path;
        const char* name; // on the host afterwards
        const char* data;
    } cases[] = {
        {"c:\\missing", "missing", "content"},
        {"c:\\MISSING", "missing", "content"}, // made by the case before
        {"c:\\same", "same", "content"},
        {"c:\\OTHER", "other", "content"},
        {"c:\\new\\sub\\file", "new/sub/file", "content"},
    };
    // The order matters: the second path finds the file of the first only because names are
    // compared without regard to case. OTHER likewise replaces the existing file and makes no
    // second one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(file.ExtractIfNeeded(c.path));
        EXPECT_EQ(ReadHost(c.name), c.data);
    }
    // A path that is a folder counts as done: the call succeeds and the folder stays.
    EXPECT_TRUE(file.ExtractIfNeeded("c:\\folder"));
    EXPECT_TRUE(std::filesystem::is_directory(Host("folder")));
    EXPECT_TRUE(file.ExtractIfNeeded("c:\\dir/"));
    EXPECT_FALSE(std::filesystem::exists(Host("dir")));
    // a.zip, same, other, folder, missing, new: no spare file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("")), {}), 6);
}

// Collects each message with its level, one element per message.
void CollectEach(TUnzip& reader, int level, const char* text)
{
    // The cast is unchecked, so the pointer given to SetLevelCallback must be to exactly this
    // vector type.
    static_cast<std::vector<std::pair<int, std::string>>*>(reader.GetUserData())->emplace_back(level, text);
}

TEST_F(ZipExtractTest, ProgressLineIsOneMessageOnSuccess)
{
    TZipTestEntry good;
    good.name = "f";
    good.method = 8;
    good.data = "data";
    TZipTestEntry bad = good;
    bad.badCrc = true;
    using TMessages = std::vector<std::pair<int, std::string>>;
    struct Case {
        const char* what;
        TZipTestEntry entry;
        TMessages expected;
    } cases[] = {
        {"good", good, {{kUnzipProgress, " extracting: c:\\out\\f\n"}}},
        {"bad CRC", bad,
         {{kUnzipProgress, " extracting: c:\\out\\f"},
          {kUnzipError, "c:\\out\\f" + std::string(15, ' ')},
          {kUnzipError, ""}}}, // the CRC line: any text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipTestArchive archive;
        archive.entries = {c.entry};
        WriteHost("a.zip", BuildZip(archive));
        TUnzip reader("c:\\a.zip");
        ASSERT_EQ(reader.GetEntryCount(), 1);
        TMessages got;
        // Installed after the constructor has opened the archive, so only messages of the
        // extraction are recorded.
        reader.SetLevelCallback(CollectEach, &got);
        reader.GetEntry(0)->Extract("c:\\out\\f");
        // Must stop on a different count, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first) << i;
            // An empty expected text means that only the level of this message is checked.
            if (!c.expected[i].second.empty()) {
                EXPECT_EQ(got[i].second, c.expected[i].second) << i;
            }
        }
    }
}

TEST_F(ZipExtractTest, UnshrinkEscapes)
{
    // Builds a stream for method 1. Code 256 is an escape: a following 1 makes the codes one bit
    // wider, a following 2 clears part of the table. The codes start with 9 bits, so 4 widenings
    // reach 13, the most allowed, and a fifth must fail.
    auto shrunk = [](int widenings, bool clear) {
        TBitWriter bits;
        int width = 9;
        bits.Put('A', width);
        bits.Put('B', width);
        for (int i = 0; i < widenings; ++i) {
            // Both the escape and its argument still have the old width; only the codes after them
            // are wider.
            bits.Put(256, width);
            bits.Put(1, width);
            ++width;
        }
        if (clear) {
            bits.Put(256, width);
            bits.Put(2, width);
        }
        bits.Put('C', width);
        // 257 is the first free table entry. Normally it was made from A and B, giving ABCAB.
        // After clearing, AB is gone as nothing builds on it, C then fills 257 with BC, and the
        // result is ABCBC.
        bits.Put(257, width);
        return bits.Finish();
    };
    struct Case {
        const char* what;
        int widenings;
        bool clear;
        bool ok;
        std::string data;
    } cases[] = {
        {"9-bit codes", 0, false, true, "ABCAB"},
        {"13-bit codes", 4, false, true, "ABCAB"},
        {"14-bit codes fail", 5, false, false, "AB"},
        {"partial clearing frees a leaf", 0, true, true, "ABCBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipTestEntry entry;
        entry.name = "s";
        entry.method = 1;
        entry.versionNeeded = 10;
        entry.data = c.data;
        entry.raw = shrunk(c.widenings, c.clear);
        EXPECT_EQ(ExtractOne(entry), c.ok) << messages;
        if (c.ok) {
            EXPECT_EQ(ReadHost("out/file"), c.data);
        }
    }
}

// Hand-made imploded streams: every tree gives all its codes one length,
// so code i is i, written bit-inverted with its first bit first.
struct TImplodeStep {
    // Written before the match of the same step; may be empty.
    std::string literals;
    uint32_t distance = 0; // a match when not 0
    // At least 2, or 3 with a literal tree, and at most 318 more than that: 63 from the code and
    // 255 from the extra byte.
    uint32_t length = 0;
};

// Encodes the steps and at the same time appends to expected what a decoder must produce, so
// expected has to be empty at the start.
std::string Implode(uint16_t flags, const std::vector<TImplodeStep>& steps, std::string& expected)
{
    bool literalTree = flags & 4;
    // The tree gives 6 high bits of the distance. With 6 low bits that reaches 4096 bytes back,
    // with 7 it reaches 8192.
    int lowBits = flags & 2 ? 7 : 6;
    uint32_t minLength = literalTree ? 3 : 2;
    TBitWriter bits;
    // Sends the top bit first and inverts each: 5 in 6 bits is 000101 and goes out as 111010.
    auto code = [&bits](uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i)
            bits.Put(((value >> i) & 1) ^ 1, 1);
    };
    std::string out;
    if (literalTree)
        out += '\x0F' + std::string(16, '\xF7'); // 256 codes of 8 bits
    // The same tree is written twice, as lengths and distances each need their own.
    for (int tree = 0; tree < 2; ++tree)
        out += "\x03\xF5\xF5\xF5\xF5"; // 64 codes of 6 bits
    for (const TImplodeStep& step : steps) {
        for (char c : step.literals) {
            bits.Put(1, 1);
            if (literalTree)
                code(static_cast<uint8_t>(c), 8);
            else
                bits.Put(static_cast<uint8_t>(c), 8);
            expected += c;
        }
        if (step.distance == 0)
            continue;
        bits.Put(0, 1);
        // Distances are stored less one. In the 8 KB case 200 becomes 199, split into the low bits
        // 71 and the high part 1, as 128 + 71 is 199.
        bits.Put((step.distance - 1) & ((1u << lowBits) - 1), lowBits);
        code((step.distance - 1) >> lowBits, 6);
        // Code 63 means that an extra byte follows. Length 70 with minimum 2 leaves 68, sent as 63
        // and then 5. Length 66 with minimum 3 leaves exactly 63 and still needs the byte, with
        // value 0.
        uint32_t lengthCode = std::min(step.length - minLength, 63u);
        code(lengthCode, 6);
        if (lengthCode == 63)
            bits.Put(step.length - minLength - 63, 8);
        // Before the start of the output a match reads zero bytes.
        for (uint32_t i = 0; i < step.length; ++i)
            expected += expected.size() < step.distance ? '\0' : expected[expected.size() - step.distance];
    }
    return out + bits.Finish();
}

TEST_F(ZipExtractTest, ExplodeStreams)
{
    struct Case {
        const char* what;
        uint16_t flags;
        std::vector<TImplodeStep> steps;
        std::string trailing = {};
        bool ok = true;
    } cases[] = {
        {"two trees, 4 KB", 0, {{"AB", 2, 3}, {"C", 3, 70}}},
        {"match before the start", 0, {{"AB", 5, 2}, {"", 2, 4}}},
        {"two trees, 8 KB", 2, {{"AB", 100, 4}, {"xy", 2, 80}, {"", 200, 3}}},
        {"three trees, 4 KB", 4, {{"xyz", 3, 3}, {"", 64, 66}}},
        {"three trees, 8 KB", 6, {{"xyz", 200, 5}, {"q", 8, 321}}},
        {"bytes left over", 0, {{"AB", 2, 3}}, "\x55", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipTestEntry entry;
        entry.name = "i";
        entry.method = 6;
        // The header must carry the same flags as the stream, since they tell the decoder the
        // number of trees and the window size.
        entry.flags = c.flags;
        // Implode fills entry.data, so the declared size and CRC fit the stream. One spare byte
        // makes the extraction fail here, whereas bytes after a deflate stream are accepted.
        entry.raw = Implode(c.flags, c.steps, entry.data) + c.trailing;
        EXPECT_EQ(ExtractOne(entry), c.ok) << messages;
        if (c.ok) {
            EXPECT_EQ(ReadHost("out/file"), entry.data);
        }
    }
}

TEST(ZipExplodeTree, BuildResults)
{
    // 0 means the code lengths fill the code space, 1 that room is left, 2 that they need too
    // much. Three codes of 2 bits take 3/4 and give 1; five take 5/4 and give 2. A single code of
    // 1 bit takes half but still gives 0.
    struct Case {
        std::vector<uint8_t> lengths;
        int result;
    } cases[] = {
        {{1, 1}, 0}, {{1}, 0}, {{2, 2, 2}, 1}, {{1, 1, 1}, 2}, {{1, 2, 3, 3}, 0}, {{2, 2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        TUnzipExplodeExtractor::TTree tree;
        EXPECT_EQ(TUnzipExplodeExtractor::BuildTree(c.lengths.data(), static_cast<int>(c.lengths.size()), tree), c.result);
    }
}

} // namespace
