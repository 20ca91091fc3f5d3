/*
 * Checks how lines of a textual image description become objects in a TVornImage. The fixture
 * writes small input files to drive c, and Build feeds lines to a new image while capturing
 * standard output, then walks the object list for descriptions and sizes. Other tests look at the
 * load image taken from an executable, at reading a whole description file, and at an object type
 * that is built directly from a path.
 */
#include "shell/system/vorn_image.h"

#include "shell/system/vorn_file_objects.h"

#include "tests/common/little_bytes.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An executable's header fields at their offsets: bytes in the last page,
// pages, header paragraphs, minimum extra paragraphs and the entry offset.
std::string Executable(int16_t lastPage, int16_t pages, int16_t headerParagraphs, int16_t extra, size_t size)
{
    std::string bytes(size, '\0');
    bytes.replace(0, 2, "MZ");
    PutLittle(bytes, 2, static_cast<uint16_t>(lastPage), 2);
    PutLittle(bytes, 4, static_cast<uint16_t>(pages), 2);
    PutLittle(bytes, 8, static_cast<uint16_t>(headerParagraphs), 2);
    PutLittle(bytes, 0x0A, static_cast<uint16_t>(extra), 2);
    PutLittle(bytes, 0x14, 0x1234, 2);
    // From offset 28 on, each byte is the low byte of its own file offset, so a test can tell from
    // a data byte where in the file it was read.
    for (size_t i = 28; i < size; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// The files are sized so that the expected object sizes can be added up by hand from header, name,
// arguments and body.
class VornDescriptionTest : public TempMachine {
protected:
    void SetUp() override
    {
        UseMachine("drive.c = c\n");
        WriteHost("kernel.exe", Executable(100, 3, 2, 0, 1000));
        // One page is 32 paragraphs, so the size formula 16 x (32 + 0 + 1 - 40) gives -112. The
        // kernel keyword must refuse such a file.
        WriteHost("bad.exe", Executable(0, 1, 40, 0, 64)); // more header paragraphs than pages
        std::string driver32 = "V2";
        for (uint32_t value : {0x11111111u, 3u}) // d1, d2
            driver32 += std::string(reinterpret_cast<const char*>(&value), 4);
        // These fields bring the file's header to 18 bytes; the five bytes "bodyb" after it are
        // the body counted in the expected size.
        driver32 += std::string("\x33\x00", 2) + std::string("\x02\0\0\0", 4) + std::string("\x55\x00", 2) + "bodyb";
        WriteHost("drv32.sys", driver32);
        WriteHost("drv16.sys", "V6" + std::string(10, '\0'));
        WriteHost("PROG.EXE", "program");
        WriteHost("prog.com", "program");
        WriteHost("font.fnt", "glyphs");
        std::string longMode = "Vn" + std::string(16, '\0') + "tail";
        PutLittle(longMode, 6, 18, 4); // p2: the body starts after the header
        WriteHost("long.bin", longMode);
        // The same 22-byte file with its body offset moved to 1000, past the end, which the
        // longmode keyword must refuse.
        std::string beyond = longMode;
        PutLittle(beyond, 6, 1000, 4);
        WriteHost("beyond.bin", beyond);
        WriteHost("rt.bin", "zebra");
        WriteHost("data.txt", "hello");
    }

    // Entry i of lines and entry i of sizes belong to the same object.
    struct Outcome {
        std::string output;
        std::vector<std::string> lines;
        std::vector<int32_t> sizes;
    };

    // Only the adding of lines is captured, so output holds just the messages printed for them.
    // The texts are copied out because the image is destroyed on return.
    static Outcome Build(const std::vector<std::string>& descriptionLines)
    {
        TVornImage image;
        ::testing::internal::CaptureStdout();
        for (const std::string& line : descriptionLines)
            image.AddDescriptionLine(line.c_str());
        Outcome outcome{::testing::internal::GetCapturedStdout(), {}, {}};
        for (TVornObject* object = image.GetFirst(); object; object = object->m_next) {
            TString text;
            outcome.lines.push_back(object->Describe(text).GetData());
            outcome.sizes.push_back(object->GetSize());
        }
        return outcome;
    }
};

} // namespace

TEST_F(VornDescriptionTest, KeywordsBuildTheirObjects)
{
    // Sizes are written as sums where a header is involved. For drv32.sys, 22 covers the 20 fixed
    // bytes and two terminators, 12 is the path, 3 the arguments and 5 the body. Text objects
    // count their terminator: "c:\bin" is 6 + 1 = 7. A missing device file is reported as an
    // unknown command, not as a file that cannot be found. A tab does not end a keyword, so the
    // whole text is named in the message.
    struct Case {
        std::string line;
        std::string output;
        std::string description; // "" when nothing is added
        int32_t size;
    } cases[] = {
        {"KERNEL=KERNEL.EXE", "", "Kernel", 1618},
        {"shutdown kernel.exe", "", "Shutdown", 1618},
        {"kernel bad.exe", "Cannot find <bad.exe>\r\n", "", 0},
        {"set PATH=a:\\bin", "", "Set PATH=a:\\bin", 12},
        {"run Prog.EXE /Q", "", "Run Prog.EXE /Q", 12},
        {"path \x08=c:\\bin", "", "Path c:\\bin", 7},
        {"device drv32.sys X Y", "", "Device32 c:\\drv32.sys X Y", 22 + 12 + 3 + 5},
        {"device drv16.sys", "", "Device16 c:\\drv16.sys ", 16 + 12},
        {"device kernel.exe A", "", "Device c:\\kernel.exe A", 8 + 13 + 1 + 1616},
        {"device missing.sys", "Unknown command <device>\r\n", "", 0},
        {"server PROG.EXE", "", "Server prog", 9 + 4 + 7},
        {"server prog.com", "Cannot find <prog.com>\r\n", "", 0},
        {"font font.fnt", "", "Font", 6},
        {"file C:\\DATA.TXT", "", "File data.txt", 18 + 8 + 5},
        {"longmode long.bin", "", "LongMode long.bin", 22 + 8 + 4},
        {"longmode beyond.bin", "Cannot find <beyond.bin>\r\n", "", 0},
        {"realtime rt.bin", "", "RealTime", 4 + 5},
        {"realtime data.txt", "Cannot find <data.txt>\r\n", "", 0},
        {"font2 x", "Unknown command <font2>\r\n", "", 0},
        {"font\tfont.fnt", "Unknown command <font\tfont.fnt>\r\n", "", 0},
        {"   ", "", "", 0},
    };
    for (const Case& c : cases) {
        Outcome outcome = Build({c.line});
        EXPECT_EQ(outcome.output, c.output) << c.line;
        // A refused or blank line must add no object at all, not even an empty one.
        if (c.description.empty()) {
            EXPECT_TRUE(outcome.lines.empty()) << c.line;
            continue;
        }
        // Stops here on a wrong count, since the next checks index the first entry.
        ASSERT_EQ(outcome.lines.size(), 1u) << c.line;
        EXPECT_EQ(outcome.lines[0], c.description) << c.line;
        EXPECT_EQ(outcome.sizes[0], c.size) << c.line;
    }
}

TEST_F(VornDescriptionTest, LoadImageTakesTheLoadImageFromTheHeaderParagraphs)
{
    // P = 3, L = 100, H = 2, M = 0: 16 x (96 + 6 + 1 - 2) = 1616 bytes from offset 32.
    TVornImage image;
    image.AddDescriptionLine("kernel kernel.exe");
    ASSERT_EQ(image.GetCount(), 1);
    const uint8_t* data = image.GetFirst()->GetData();
    // The first two data bytes hold the entry offset, low byte first; the load image follows them,
    // which makes the total 1618.
    EXPECT_EQ(data[0] | data[1] << 8, 0x1234);
    // Two header paragraphs are 32 bytes, so the first loaded byte is the one at file offset 32.
    EXPECT_EQ(data[2], 32);
    // Data index 2 + n holds file offset 32 + n. Index 969 is therefore offset 999, the last byte
    // of the file, and index 970 is the first one filled with 0xFF.
    EXPECT_EQ(data[2 + 1000 - 33], static_cast<uint8_t>(999));
    EXPECT_EQ(data[2 + 1000 - 32], 0xFF); // beyond the end of the file
    EXPECT_EQ(data[1617], 0xFF);
}

TEST_F(VornDescriptionTest, LoadDescriptionReadsWholeLines)
{
    std::string longText(3000, 'x');
    // Mixes both line endings, blank lines, and leading spaces, a control character and a zero
    // byte, all of which must be skipped without a message. The 3000-character line must come
    // through as one object, neither cut nor split.
    WriteHost("image.txt", "\r\n  kernel kernel.exe\r\n\x08set A=1\nrun " + longText + "\n" + std::string(1, '\0') +
                               "path c:\\\r\n\r\n   \n");
    TVornImage image;
    ::testing::internal::CaptureStdout();
    image.LoadDescription("c:\\image.txt");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> lines;
    for (TVornObject* object = image.GetFirst(); object; object = object->m_next) {
        TString text;
        lines.push_back(object->Describe(text).GetData());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Kernel", "Set A=1", "Run " + longText, "Path c:\\"}));
}

TEST_F(VornDescriptionTest, OldFileEntryFromAPath)
{
    // No keyword builds a type 6 object; the class builds it from a path.
    struct Case {
        const char* path;
        const char* description;
    } cases[] = {{"c:\\data.txt", "File data.txt"}, {"C:\\kernel.exe", "File kernel.exe"}};
    for (const Case& c : cases) {
        // The description keeps only the file name, in lower case, while the header length stays
        // 32 whatever the path.
        TVornOldFileObject object(TVornSource::FromDescription(c.path));
        TString text;
        EXPECT_STREQ(object.Describe(text).GetData(), c.description) << c.path;
        EXPECT_EQ(object.GetHeaderLength(), 32) << c.path;
    }
    // A file that cannot be found leaves an object of size 0, without even the 32-byte header.
    TVornOldFileObject missing(TVornSource::FromDescription("c:\\none.txt"));
    EXPECT_EQ(missing.GetSize(), 0);
}
