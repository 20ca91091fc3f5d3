/*
 * Checks the text that the crash display writes for a stack page and for the processor flags. Each
 * case builds a fresh command, runs one writing step with descriptor 1 redirected to a file on
 * drive c, and compares that file's content with the expected lines.
 */
#include "shell/system/show_crash_command.h"

#include "kernel/runtime_io.h"
#include "tests/common/temp_machine.h"
#include "tests/shell/descriptor_redirect.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class ShowCrashTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Host(""));
        UseMachine("drive.c = c\n");
    }

    // What the writing step puts on descriptor 1.
    std::string Output(const std::function<void(TShowCrashCommand&)>& write)
    {
        TShowCrashCommand command(nullptr, "");
        {
            // The inner block ends the redirection before the file is read back. The flush has to
            // come inside it, or buffered text could miss the file.
            TDescriptorRedirect redirect(1, "c:\\out.txt", RtWriteOnly | RtCreate | RtTruncate);
            write(command);
            FlushRuntimeOutput();
        }
        return ReadHost("out.txt");
    }
};

} // namespace

TEST_F(ShowCrashTest, StackLinesFromTheTopOfThePage)
{
    // Each byte holds its own index, so a printed word shows which bytes it came from: bytes 0x10
    // and 0x11 print as 1110.
    std::vector<uint8_t> stack(32);
    for (size_t i = 0; i < stack.size(); ++i)
        stack[i] = static_cast<uint8_t>(i);
    const std::string blankWords(40, ' ');
    struct Case {
        int32_t size;
        std::string lines;
    } cases[] = {
        {32, "0018:0FF0 1110 1312 1514 1716 1918 1B1A 1D1C 1F1E\r\n"
             "0018:0FE0 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E\r\n"},
        {24, "0018:0FF0 0908 0B0A 0D0C 0F0E 1110 1312 1514 1716\r\n"
             "0018:0FE0                     0100 0302 0504 0706\r\n"},
        {5, "0018:0FF0                               0201 0403\r\n"},
        {1, "0018:0FF0 " + blankWords + "\r\n"}, // no whole word; the line still ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(Output([&](TShowCrashCommand& command) {
                      // The data always ends at the page top, 0x1000, so a shorter size starts
                      // higher. Size 24 starts at 0x0FE8 and leaves the four words from 0x0FE0
                      // blank. Size 5 starts at the odd 0x0FFB: that byte belongs to no whole word
                      // and is left out, and the words at 0x0FFC and 0x0FFE print as 0201 and
                      // 0403.
                      command.WriteStack(stack.data(), 0x18, 0x1000 - static_cast<uint32_t>(c.size), c.size);
                  }),
                  c.lines)
            << c.size;
}

TEST_F(ShowCrashTest, FlagsLine)
{
    // 0x26041 is 0x20000 (VM) + 0x4000 (NT) + 0x2000 (IOPL 2) + 0x40 (ZR) + 1 (CY). Bit 0x200 is
    // clear, hence DI.
    struct Case {
        uint32_t flags;
        const char* line;
    } cases[] = {
        {0x3200, "NC NZ EI PR PM IOPL=3\r\n"},
        {0x26041, "CY ZR DI NT VM IOPL=2\r\n"},
        {0, "NC NZ DI PR PM IOPL=0\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Output([&](TShowCrashCommand& command) { command.WriteFlags(c.flags); }), c.line) << c.flags;
}
