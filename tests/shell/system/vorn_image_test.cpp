/*
 * Checks binary images from loading to saving: which records a TVornImage accepts, how its objects
 * read damaged data, and what it writes back. The tests compose record bytes, write them to drive
 * c or to the running system's image files, load them, and compare the objects' descriptions in
 * list order. The remaining tests cover comparing images, searching for devices and replacing
 * variables, all on the same object list.
 */
#include "shell/system/vorn_image.h"

#include "kernel/gates.h"
#include "kernel/service.h"

#include "shell/system/vorn_device_objects.h"
#include "shell/system/vorn_text_objects.h"
#include "tests/common/image_records.h"
#include "tests/common/temp_machine.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Drive c in the machine folder; images of the running system beside it.
class VornImageTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "c");
        // Image 1 is left out on purpose: loading from the system has to go past the gap and still
        // reach image 2.
        UseMachine("drive.c = c\nimage.0 = sys0.img\nimage.2 = sys2.img\n");
    }

    // The descriptions of the image's objects, in list order.
    static std::vector<std::string> Lines(const TVornImage& image)
    {
        std::vector<std::string> lines;
        for (TVornObject* object = image.GetFirst(); object; object = object->m_next) {
            TString text;
            lines.push_back(object->Describe(text).GetData());
        }
        return lines;
    }

    // Each call overwrites the same file and uses a new image, so no case sees objects of an
    // earlier one.
    std::vector<std::string> LoadBytes(const std::string& bytes)
    {
        WriteHost("image.img", bytes);
        TVornImage image;
        image.LoadFile("c:\\image.img");
        return Lines(image);
    }

    // Type 18 data as a 16-bit driver's header holds it: the header length,
    // five words, the name and the arguments.
    static std::string Device16Data(const std::string& name, const std::string& arguments)
    {
        std::string data;
        // The length counts the 14 fixed bytes, both texts and their two terminators. "a.sys"
        // without arguments gives 16 + 5 + 0 = 21, the full size of the data, so no driver body
        // follows.
        PutLittle(data, 0, 16 + name.size() + arguments.size(), 4);
        data.resize(14, '\0');
        return data + name + '\0' + arguments + '\0';
    }
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(VornImageTest, LoadFileReadsTheRecordsThatCheckOut)
{
    const std::string kernel = ImageRecord(0, std::string("\x10\x00", 2) + "code");
    const std::string font = ImageRecord(1, "glyphs");
    std::string badCrc = ImageRecord(9, "a:\\");
    // One flipped bit makes the CRC check fail but leaves the size right, so the loader can drop
    // this record and still find the next.
    badCrc[10] ^= 1;
    std::string cut = ImageRecord(7, "prog.exe");
    // With its last byte gone, the record claims one byte more than the file holds.
    cut.resize(cut.size() - 1);
    // The rows separate what is skipped from what ends the reading. A terminator, an unknown type,
    // a bad CRC or a size too small for a header drops just that record, and reading goes on. A
    // wrong signature or a record running past the end stops it, keeping the objects already read.
    // A second kernel is dropped, and so is a device equal to an earlier one, even with another
    // device between them.
    struct Case {
        const char* what;
        std::string bytes;
        Texts lines;
    } cases[] = {
        {"kernel, font, terminator", kernel + font + ImageTerminator() + ImageRecord(9, "after"),
         {"Kernel", "Font", "Path after"}},
        {"one kernel only", kernel + ImageRecord(0, "other"), {"Kernel"}},
        {"devices that differ", ImageRecord(18, Device16Data("a.sys", "")) + ImageRecord(18, Device16Data("b.sys", "")) +
                                    ImageRecord(18, Device16Data("a.sys", "")),
         {"Device16 a.sys ", "Device16 b.sys "}},
        {"unknown type skipped", font + ImageRecord(4, "???") + ImageRecord(8, "A=1"), {"Font", "Set A=1"}},
        {"size 5 is a bare header", ImageHeader(5, 8, 0) + ImageRecord(7, "go"), {"Run go"}},
        {"a size beyond 2 GiB reads as negative", ImageHeader(0x90000000, 8, 0) + ImageRecord(7, "go"), {"Run go"}},
        {"no data, CRC 0", ImageHeader(12, 9, 0) + ImageHeader(12, 9, 1), {"Path "}},
        {"bad CRC dropped", badCrc + font, {"Font"}},
        {"bad signature ends", font + ImageHeader(12, 1, 0, 0x12345678) + font, {"Font"}},
        {"record past the end", font + cut, {"Font"}},
        {"huge size past the end", font + ImageHeader(0x7FFFFFFF, 1, 0) + "x", {"Font"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadBytes(c.bytes), c.lines) << c.what;
    // A file that cannot be opened leaves the image empty.
    TVornImage missing;
    missing.LoadFile("c:\\missing.img");
    EXPECT_EQ(missing.GetCount(), 0);
}

TEST_F(VornImageTest, LoadFromSystemReadsImagesInOrder)
{
    // The second type 0 record must be dropped here as it is when loading from a file.
    std::ofstream(m_base / "sys0.img", std::ios::binary)
        << ImageRecord(0, "k") + ImageRecord(7, "first") + ImageHeader(5, 7, 0) + ImageRecord(0, "again");
    std::ofstream(m_base / "sys2.img", std::ios::binary) << ImageRecord(9, "c:\\bin") + ImageRecord(5, "x");
    TVornImage image;
    image.LoadFromSystem();
    EXPECT_EQ(Lines(image), (Texts{"Kernel", "Run first", "Path c:\\bin"}));

    // A read that fails leaves the fill byte, never what the memory held.
    FailNextCall(Gate::ReadImageObject);
    // The failure is armed after the first load and hits one read only. The kernel object stays in
    // the list with fill bytes as its data, and the objects after it load as usual.
    TVornImage failed;
    failed.LoadFromSystem();
    ASSERT_EQ(failed.GetCount(), 3);
    EXPECT_EQ(failed.GetFirst()->GetData()[0], 0xFF);
    EXPECT_EQ(Lines(failed)[1], "Run first");
}

TEST_F(VornImageTest, ObjectsStayWithinTheirData)
{
    // Header lengths, names and texts that run past the data are cut there.
    std::string longName = std::string("\xFF\x7F", 2) + std::string(4, '\0') + "drv.sys";
    // The length word is 0x8000, which is -32768 as a signed 16-bit number; the one above is
    // 0x7FFF, or 32767.
    std::string negative = std::string("\x00\x80", 2) + std::string(10, 'x');
    std::string device32(24, '\0');
    // The length reads as -1 when signed, and the name at offset 20 takes the last four of the 24
    // bytes, leaving no room for a terminator.
    PutLittle(device32, 0, 0xFFFFFFFF, 4);
    device32.replace(20, 4, "LONG");
    // Damaged data still yields an object, with whatever text fits. The type 22 row declares 12
    // bytes but has 11, so its name ends with the data. Type 6 takes eight characters as the name
    // and the next three as the extension: ten letters give ABCDEFGH.IJ, and a blank extension
    // leaves the dot standing.
    struct Case {
        const char* what;
        uint16_t type;
        std::string data;
        const char* description;
    } cases[] = {
        {"type 16 header past the data", 16, longName, "Device drv.sys "},
        {"type 16 negative header", 16, negative, "Device  "},
        {"type 16 shorter than its length", 16, "\x08", "Device  "},
        {"type 19 name without terminator", 19, device32, "Device32 LONG "},
        {"type 17 without a name", 17, std::string(4, '\0'), "File "},
        {"type 22 name at the end", 22, std::string("\x0C\0\0\0\0\0\0\0srv", 11), "Server srv"},
        {"type 6 shorter than its entry", 6, "ABCDEFGHIJ", "File ABCDEFGH.IJ"},
        {"type 6 blank extension", 6, "ABC     " + std::string("   ") + std::string(21, '\0'), "File ABC."},
        {"text without terminator", 7, "run me", "Run run me"},
    };
    for (const Case& c : cases) {
        TVornImage image;
        WriteHost("one.img", ImageRecord(c.type, c.data));
        image.LoadFile("c:\\one.img");
        ASSERT_EQ(image.GetCount(), 1) << c.what;
        EXPECT_EQ(Lines(image)[0], c.description) << c.what;
        // The cast gives null for an object without a header, and the length checks then do not
        // apply. For the others, neither length may go negative, whatever the data claims.
        auto* headered = dynamic_cast<TVornHeaderedObject*>(image.GetFirst());
        if (headered) {
            EXPECT_GE(headered->GetHeaderLength(), 0) << c.what;
            EXPECT_GE(headered->GetBodySize(), 0) << c.what;
        }
    }
}

TEST_F(VornImageTest, SaveWritesRecordsAndTheTerminator)
{
    // Even an image without objects is written as a terminator, not as an empty file.
    TVornImage empty;
    empty.Save("c:\\empty.img");
    EXPECT_EQ(ReadHost("empty.img"), ImageTerminator());

    // The length of 4 keeps the text's terminating zero in the record, so the saved bytes can be
    // compared with the loaded ones exactly.
    const std::string records = ImageRecord(0, "kernel") + ImageRecord(8, std::string("A=1", 4));
    WriteHost("in.img", records + ImageTerminator());
    TVornImage image;
    image.LoadFile("c:\\in.img");
    image.Save("c:\\out.img");
    EXPECT_EQ(ReadHost("out.img"), records + ImageTerminator());

    // A save that cannot be completed leaves the old file.
    FailNextCall(Gate::WriteFile);
    // Saving the empty image makes the check meaningful: had it replaced the old file, only a
    // terminator would be left there.
    empty.Save("c:\\out.img");
    EXPECT_EQ(ReadHost("out.img"), records + ImageTerminator());
    // The failed save must not leave its partly written file behind either.
    EXPECT_FALSE(std::filesystem::exists(Host("out.img.new")));

    TVornImage copy;
    copy.LoadFile("c:\\out.img");
    EXPECT_TRUE(image.IsSame(copy));
    // One additional object is enough to make the images differ.
    copy.AddObject(new TVornPathObject(TVornSource::FromDescription("c:\\")));
    EXPECT_FALSE(image.IsSame(copy));
    EXPECT_TRUE(image.HasKernel());
    EXPECT_FALSE(image.HasShutdown());
}

TEST_F(VornImageTest, HasDeviceWantsTheNameAtAWordStart)
{
    WriteHost("dev.img", ImageRecord(16, std::string(6, '\0') + "c:\\x\\mouse.sys\0" + std::string(1, '\0')) +
                             ImageRecord(18, Device16Data("c:\\drv\\keyb.sys", "fast")) +
                             ImageRecord(18, Device16Data("net.sys", "")) +
                             ImageRecord(19, std::string("\x1D\0\0\0", 4) + std::string(16, '\0') + "xvga.sys\0\0"));
    TVornImage image;
    image.LoadFile("c:\\dev.img");
    // A match may start after a backslash, as "drv" and "keyb.sys" do, or after a space, as "fast"
    // does. "vga.sys" fails because an x stands before it in "xvga.sys", and "16" occurs only
    // inside the word "Device16". The type 16 device is not found by its file name.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"keyb.sys", true}, {"net.sys", true}, {"drv", true}, {"fast", true},
                 {"vga.sys", false}, {"mouse.sys", false}, {"16", false}};
    for (const Case& c : cases)
        EXPECT_EQ(image.HasDevice(c.name), c.found) << c.name;
}

TEST_F(VornImageTest, SetVariableReplacesTheFirstSetting)
{
    TVornImage image;
    // Two PATH settings, a longer name that begins with PATH, and a text without an equals sign
    // show exactly what counts as a match.
    for (const char* text : {"PATH=a:\\", "TEMP=c:\\t", "PATH=b:\\", "PATHX=1", "NOEQUALS"})
        image.AddObject(new TVornSetObject(TVornSource::FromDescription(text)));
    image.SetVariable("PATH", "c:\\bin");
    // Without an equals sign the old text is not a setting of that name, so it stays and a new
    // object is added.
    image.SetVariable("NOEQUALS", "1");
    // A value of 300 characters must be stored whole.
    std::string big(300, 'v');
    image.SetVariable("BIG", big.c_str());
    EXPECT_EQ(Lines(image), (Texts{"Set TEMP=c:\\t", "Set PATH=b:\\", "Set PATHX=1", "Set NOEQUALS", "Set PATH=c:\\bin",
                                   "Set NOEQUALS=1", "Set BIG=" + big}));
}
