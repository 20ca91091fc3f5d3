/*
 * Checks how the reader opens archives and judges their entries, without extracting anything.
 * Tests build an archive, sometimes change its bytes, write it to the temporary drive and open it.
 * They then look at the entry count, at IsValid and at the collected messages. A damaged entry is
 * expected to become invalid while the archive still opens and its other entries stay usable. The
 * last two tests call the name functions directly and need no drive.
 */
#include <gtest/gtest.h>

#include "shell/files/zip_entry.h"
#include "shell/files/zip_names.h"
#include "shell/files/zip_reader.h"
#include "tests/shell/files/zip_builder.h"
#include "tests/shell/files/zip_fixture.h"

namespace {

using ZipReaderTest = ZipFixture;

// Leaves the method at 0, so the data stands in the archive byte for byte and sizes can be worked
// out by hand.
TZipTestEntry Stored(const std::string& name, const std::string& data)
{
    TZipTestEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

TEST_F(ZipReaderTest, OpensOrRejectsArchives)
{
    TZipTestArchive good;
    good.entries = {Stored("A.TXT", "alpha"), Stored("Dir/B.txt", "beta")};
    TZipTestArchive prefixed = good;
    prefixed.prefix = std::string(100, 'x');
    TZipTestArchive commented = good;
    commented.comment = "line one\r\nline two";
    // The truncated case drops the first 60 bytes. The end record still claims 83 bytes of entries
    // and 106 of directory, 189 in all, but now starts at 129, so 60 bytes are missing.
    struct Case {
        const char* what;
        std::string file;
        bool opens;
        int entries;
        const char* message;
    } cases[] = {
        {"short file", "PK\x05\x06", false, 0, "End-of-central-directory signature not found"},
        {"not an archive", std::string(20000, 'z'), false, 0, "Probably no zip archive"},
        {"empty archive", BuildZip({}), true, 0, "zipfile is empty"},
        {"plain", BuildZip(good), true, 2, "Archive:  c:\\a.zip\n\n"},
        {"stub in front", BuildZip(prefixed), true, 2, "100 extra byte(s) at beginning or within zipfile"},
        {"comment", BuildZip(commented), true, 2, "line one\nline two\n"},
        {"truncated directory", BuildZip(good).substr(60), false, 0, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHost("a.zip", c.file);
        messages.clear();
        TUnzip reader;
        EXPECT_EQ(OpenWithMessages(reader, "c:\\a.zip"), c.opens);
        EXPECT_EQ(reader.GetEntryCount(), c.entries);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // Also covers the archive with a stub: entries are valid only if the reader corrects their
        // offsets by the 100 bytes.
        for (int i = 0; i < reader.GetEntryCount(); ++i)
            EXPECT_TRUE(reader.GetEntry(i)->IsValid());
    }
}

TEST_F(ZipReaderTest, MissingArchiveIsReported)
{
    TUnzip reader;
    EXPECT_FALSE(OpenWithMessages(reader, "c:\\none.zip"));
    // Compares the whole text, so a second message would fail the test too.
    EXPECT_EQ(messages, "error:  cannot open zipfile [ c:\\none.zip ]\n");
}

TEST_F(ZipReaderTest, EndRecordAcrossBlockEdgeIsFound)
{
    // Sizes chosen so that the end record starts two bytes before 8192.
    for (int shift = 0; shift < 4; ++shift) {
        TZipTestArchive archive;
        archive.entries = {Stored("f", "")};
        // Everything except the data and the 22 bytes of the end record, here 78 bytes. Stored
        // data adds to this one for one.
        size_t base = BuildZip(archive).size() - 22;
        // Moves the end record to 8191, 8190, 8189 and 8188 in turn, so that 1 to 4 bytes of its
        // signature lie before the edge at 8192.
        archive.entries[0].data = std::string(8192 - 1 - shift - base, 'd');
        // Pushes the end of the file past the edge, so the record is not at the very end and must
        // be searched for.
        archive.comment = std::string(30, 'c');
        std::string file = BuildZip(archive);
        ASSERT_EQ(file.size() - 22 - 30, 8191u - shift);
        WriteHost("edge.zip", file);
        TUnzip reader("c:\\edge.zip");
        ASSERT_EQ(reader.GetEntryCount(), 1) << shift;
        EXPECT_TRUE(reader.GetEntry(0)->IsValid());
    }
}

TEST_F(ZipReaderTest, EntriesThatCannotBeExtracted)
{
    TZipTestEntry version = Stored("new.txt", "x");
    // Tens are the major version: 45 is reported as 4.5, above the 2.0 the reader can do.
    version.versionNeeded = 45;
    TZipTestEntry deflate64 = Stored("d64.bin", "x");
    deflate64.method = 9;
    TZipTestEntry method13 = Stored("m13.bin", "x");
    method13.method = 13;
    TZipTestEntry reduce = Stored("r.bin", "x");
    reduce.method = 5;
    TZipTestEntry otherName = Stored("one.txt", "x");
    // The directory says one.txt and the local header two.txt; otherMethod does the same with
    // methods 0 and 8.
    otherName.localName = "two.txt";
    TZipTestEntry otherMethod = Stored("m.txt", "x");
    otherMethod.localMethod = 8;
    struct Case {
        TZipTestEntry entry;
        const char* message;
    } cases[] = {
        {version, "   skipping: new.txt                 need PK compat. v4.5 (can do v2.0)\n"},
        {deflate64, "   skipping: d64.bin                 `deflate64' method not supported\n"},
        {method13, "   skipping: m13.bin                 unsupported compression method 13\n"},
        {reduce, "`reduce' method not supported"},
        {otherName, "filenames differ between headers\nbad local header\n"},
        {otherMethod, "header incompability\nbad local header\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TZipTestArchive archive;
        // The second entry shows that a skipped entry does not spoil the one after it.
        archive.entries = {c.entry, Stored("next.txt", "n")};
        WriteHost("a.zip", BuildZip(archive));
        messages.clear();
        TUnzip reader;
        ASSERT_TRUE(OpenWithMessages(reader, "c:\\a.zip"));
        ASSERT_EQ(reader.GetEntryCount(), 2);
        EXPECT_FALSE(reader.GetEntry(0)->IsValid());
        EXPECT_TRUE(reader.GetEntry(1)->IsValid());
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

TEST_F(ZipReaderTest, LocalHeaderOffsetsThatMissTheHeader)
{
    // The whole file has 113 bytes. Offset 1 is inside it but has no signature, while 5000 and
    // 20000 are past its end. The last message names 16384, which is 20000 rounded down to a
    // multiple of 8192.
    struct Case {
        uint32_t offset;
        const char* message;
    } cases[] = {
        {1, "bad zipfile offset (signature):  1\n"},
        {5000, "bad zipfile offset (EOF):  5000\n"},
        {20000, "bad zipfile offset (lseek):  16384\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TZipTestArchive archive;
        archive.entries = {Stored("a.txt", "alpha")};
        std::string file = BuildZip(archive);
        size_t central = file.find("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        // Overwrites the local header offset, 42 bytes into the directory record, low byte first.
        for (int i = 0; i < 4; ++i)
            file[central + 42 + i] = static_cast<char>(c.offset >> (8 * i));
        WriteHost("a.zip", file);
        messages.clear();
        TUnzip reader;
        ASSERT_TRUE(OpenWithMessages(reader, "c:\\a.zip"));
        ASSERT_EQ(reader.GetEntryCount(), 1);
        EXPECT_FALSE(reader.GetEntry(0)->IsValid());
        EXPECT_NE(messages.find(std::string(c.message) + "bad local header\n"), std::string::npos) << messages;
    }
}

TEST_F(ZipReaderTest, LongNameIsCut)
{
    TZipTestArchive archive;
    archive.entries = {Stored(std::string(600, 'N'), "x"), Stored("next", "y")};
    WriteHost("a.zip", BuildZip(archive));
    TUnzip reader;
    ASSERT_TRUE(OpenWithMessages(reader, "c:\\a.zip"));
    ASSERT_EQ(reader.GetEntryCount(), 2);
    // 512 of the 600 letters are kept. The reader must still step over the other 88, or the next
    // entry would not be valid.
    EXPECT_EQ(reader.GetEntry(0)->GetName(), std::string(512, 'n'));
    EXPECT_TRUE(reader.GetEntry(1)->IsValid());
    EXPECT_NE(messages.find("warning:  filename too long--truncating.\n[ nnn"), std::string::npos);
}

TEST_F(ZipReaderTest, NamesAreConvertedAndLowerCased)
{
    // The literal is split because B and E are hex digits and would be taken into the escape.
    TZipTestEntry oem = Stored("DIR/\x81" "BER.TXT", "x");
    TZipTestEntry utf8 = Stored("\xC3\xBC" "Ber.Txt", "x");
    // This bit marks the name as UTF-8, so it must not go through the code page conversion. Both
    // names end up with the same two bytes for the umlaut.
    utf8.flags = 0x800;
    TZipTestArchive archive;
    archive.entries = {oem, utf8};
    WriteHost("a.zip", BuildZip(archive));
    TUnzip reader("c:\\a.zip");
    ASSERT_EQ(reader.GetEntryCount(), 2);
    EXPECT_EQ(reader.GetEntry(0)->GetName(), "dir/\xC3\xBC" "ber.txt"); // as the drive stores it
    EXPECT_EQ(reader.GetEntry(1)->GetName(), "\xC3\xBC" "ber.txt");
}

TEST_F(ZipReaderTest, DataDescriptorSizesComeFromTheDirectory)
{
    TZipTestEntry entry = Stored("d.txt", "descriptor data");
    entry.method = 8;
    // The local header then holds zeros for sizes and CRC, so the values checked below can only
    // come from elsewhere.
    entry.descriptor = true;
    TZipTestArchive archive;
    archive.entries = {entry};
    WriteHost("a.zip", BuildZip(archive));
    TUnzip reader("c:\\a.zip");
    ASSERT_EQ(reader.GetEntryCount(), 1);
    EXPECT_TRUE(reader.GetEntry(0)->IsValid());
    EXPECT_EQ(reader.GetEntry(0)->GetUncompressedSize(), 15u);
    EXPECT_EQ(reader.GetEntry(0)->GetCrc(), Crc32("descriptor data"));
}

TEST(ZipNames, SafeNames)
{
    // Two dots count only as a whole part of the path, so a..b is fine but a/.. is not, although
    // it would stay inside. Both kinds of slash separate parts; a leading slash, a drive letter
    // and an empty name are refused.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},      {"dir/sub/a.txt", true}, {".cfg", true},         {"a..b", true},
        {"dir/", true},       {"..", false},           {"../a", false},        {"a/../../b", false},
        {"a\\..\\b", false},  {"a/..", false},         {"/etc/passwd", false}, {"\\win", false},
        {"c:evil", false},    {"d:/x", false},         {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(ZipNames, CodePageTable)
{
    // Characters without a counterpart get a similar one: 0xC5, a line crossing, becomes a plus
    // sign.
    struct Case {
        unsigned char oem;
        unsigned char iso;
    } cases[] = {{0x41, 0x41}, {0x80, 0xC7}, {0x9F, 0x83}, {0xB0, 0xA6}, {0xC1, '-'},
                 {0xC5, '+'},  {0xD5, 'i'},  {0xDC, '_'},  {0xE1, 0xDF}, {0xF2, '='}, {0xFF, 0xA0}};
    for (const Case& c : cases) {
        std::string text(1, static_cast<char>(c.oem));
        ConvertOemToIso(text);
        // char may be signed, so both sides are compared as unsigned values.
        EXPECT_EQ(static_cast<unsigned char>(text[0]), c.iso) << static_cast<int>(c.oem);
    }
}

} // namespace
