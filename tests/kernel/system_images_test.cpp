/*
 * Checks how image files are read as numbered lists of objects, each a 12-byte header that data
 * may follow. The tests write the files, assign them to image numbers in the machine settings, and
 * then ask for headers and data by image and object number. They also cover where a list ends,
 * whether at a terminator or at a damaged record.
 */
#include "kernel/system_images.h"
#include "tests/common/image_records.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

class SystemImages : public TempMachine {
protected:
    void WriteImage(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_base / name, std::ios::binary) << bytes;
    }

    // The object's header as bytes, "" when the service fails.
    static std::string Header(uint32_t image, uint32_t object)
    {
        char header[12];
        return GetImageObjectHeader(image, object, header, sizeof header) ? std::string(header, sizeof header) : "";
    }

    static std::string Data(uint32_t image, uint32_t object, uint32_t size = 64)
    {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        uint32_t done = 0;
        bool ok = ReadImageObject(image, object, buffer, size, done);
        // Bytes past the reported count must be untouched, also when the read fails.
        for (uint32_t i = done; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " of object " << object;
        // Tells a failed read from an object that has no data.
        return ok ? std::string(buffer, done) : "fail";
    }
};

} // namespace

TEST_F(SystemImages, ObjectsAreTheRecordsUpToTheTerminator)
{
    // The length in a header includes its own 12 bytes, so KERNEL gives 18. The second header
    // claims only 5, less than a header, and the next record follows it directly.
    WriteImage("boot.img", ImageRecord(0, "KERNEL") + ImageHeader(5, 7, 0) + ImageRecord(8, "PATH=a:\\") +
                               ImageTerminator() + ImageRecord(1, "after"));
    WriteImage("two.img", ImageRecord(9, "c:\\bin"));
    UseMachine("image.0 = boot.img\nimage.3 = two.img\n");

    EXPECT_EQ(Header(0, 0), ImageHeader(18, 0, ImageCrc("KERNEL")));
    EXPECT_EQ(Data(0, 0), "KERNEL");
    EXPECT_EQ(Header(0, 1), ImageHeader(5, 7, 0)); // a bare header is an object of its own
    EXPECT_EQ(Data(0, 1), "");
    EXPECT_EQ(Data(0, 2), "PATH=a:\\");
    // A buffer smaller than the object gets the first bytes, and the call still succeeds.
    EXPECT_EQ(Data(0, 2, 4), "PATH");
    EXPECT_EQ(Header(0, 3), "");
    EXPECT_EQ(Data(0, 3), "fail");
    EXPECT_EQ(Data(3, 0), "c:\\bin");
    EXPECT_EQ(Header(3, 1), "");
    for (uint32_t image : {1u, 15u, 16u})
        EXPECT_EQ(Header(image, 0), "") << image;
    // Cut to eight bits, 256 would become object 0, which does exist.
    EXPECT_EQ(Header(0, 256), "");
    FailNextCall(Gate::ReadImageObject);
    EXPECT_EQ(Data(0, 0), "fail");
}

TEST_F(SystemImages, ListEndsAtABadSignatureOrARecordPastTheEnd)
{
    // The record after the bad signature is well formed, but the list has ended before it; the one
    // in front stays readable.
    WriteImage("bad.img", ImageRecord(0, "K") + ImageHeader(12, 1, 0, 0x12345678) + ImageRecord(1, "F"));
    std::string cut = ImageRecord(0, "K") + ImageRecord(1, "FONTDATA");
    // The last record claims 20 bytes and now has 19, so it is left out as a whole.
    cut.resize(cut.size() - 1);
    WriteImage("cut.img", cut);
    // The claimed length runs far beyond the 13 bytes in the file.
    WriteImage("huge.img", ImageHeader(0xFFFFFFFF, 1, 0) + "x");
    UseMachine("image.0 = bad.img\nimage.1 = cut.img\nimage.2 = huge.img\nimage.4 = missing.img\n");

    EXPECT_EQ(Data(0, 0), "K");
    EXPECT_EQ(Header(0, 1), "");
    EXPECT_EQ(Data(1, 0), "K");
    EXPECT_EQ(Header(1, 1), "");
    EXPECT_EQ(Header(2, 0), "");
    EXPECT_EQ(Header(4, 0), "");
}
