/*
 * Checks the thread, module, program and process tables, first as a fixture describes them and
 * then as they are read from the running test process. Thread records come back as raw bytes,
 * which small readers decode at the offsets the header names, and Thread() turns a whole slot into
 * one line of text. The fixture test goes on to suspend threads and look at the same slots again,
 * so its later expectations depend on the earlier calls. The host tests start from an empty drive
 * c and can rely on little more than their own threads and files.
 */
#include "kernel/system_state.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Puts the number together byte by byte, low byte first, so the record needs no alignment: the
// bytes 2B 1A give 0x1A2B.
uint16_t Read16(const uint8_t* record, size_t offset)
{
    return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

uint32_t Read32(const uint8_t* record, size_t offset)
{
    return Read16(record, offset) | static_cast<uint32_t>(Read16(record, offset + 2)) << 16;
}

// A text that fills its field may have no terminator, so the length is bounded by the field size.
std::string Text(const uint8_t* record, size_t offset, size_t size)
{
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

// A thread slot's record as "id name hours/fraction state|wait selector:offset frames".
std::string Thread(uint32_t slot)
{
    uint8_t record[kThreadRecordSize];
    // The filler makes a field that GetThreadState leaves unwritten show up as odd numbers or text
    // instead of passing for zero.
    std::memset(record, 0xEE, sizeof record);
    if (!GetThreadState(slot, record, sizeof record))
        return "empty";
    std::string text = std::to_string(Read16(record, kThreadIdOffset)) + " "
                     + Text(record, kThreadNameOffset, kThreadNameSize) + " "
                     + std::to_string(Read32(record, kThreadHoursOffset)) + "/"
                     + std::to_string(Read32(record, kThreadFractionOffset)) + " "
                     + Text(record, kThreadStateOffset, kThreadTextSize) + "|"
                     + Text(record, kThreadWaitOffset, kThreadTextSize) + " "
                     + std::to_string(Read16(record, kThreadSelectorOffset)) + ":"
                     + std::to_string(Read32(record, kThreadCodeOffset));
    // Read as signed, so a negative count lists no frames. Within a frame the 32-bit offset comes
    // first and the selector stands 8 bytes in.
    int16_t frames = static_cast<int16_t>(Read16(record, kThreadFrameCountOffset));
    for (int i = 0; i < frames; ++i)
        text += " " + std::to_string(Read16(record, kThreadFramesOffset + i * kThreadFrameSize + 8)) + ":"
              + std::to_string(Read32(record, kThreadFramesOffset + i * kThreadFrameSize));
    return text;
}

class SystemStateTest : public HardwareMachine {};

TEST_F(SystemStateTest, FixtureSlots)
{
    UseFixture("[thread]\nid = 0x1A2B\nname = A thread name of 25 ch\nruntime = 49 0x80000000\nstate = Ready\n"
               "code = 0x28 0x1000\nframe = 0x1B3 0x2000\nframe = 0x28 0x3000\n"
               "[thread]\nempty = yes\n"
               "[thread]\nid = 0x8001\nstate = Waiting\nwait = \"Signal of exactly 32 characters!\"\n"
               "[module]\nhandle = 5\nname = kernel.dll\nbase = 0x400000\nsize = 0x20000\n"
               "[module]\nhandle = 6\nname = user.dll\nselector = 0x1B3\nbase = 0x100000000\n"
               "[program]\nid = 0x42\nname = Shell\nmodule = 5\nmodule = 7\nprocess = 9\n"
               "[process]\nhandle = 9\nname = command\nmodule = 5 3\nmodule = 6\nthread = 0x1A2B\n");
    uint32_t threads = 0;
    ASSERT_TRUE(GetThreadSlotCount(threads));
    // The slot marked empty is counted too, so a slot number below the count need not have a
    // thread.
    EXPECT_EQ(threads, 3);
    // The name is cut to 20 characters, the last of them a space, hence the two spaces before 49.
    // The other values are the fixture's in decimal: 0x1A2B is 6699, and 0x1B3:0x2000 is 435:8192.
    EXPECT_EQ(Thread(0), "6699 A thread name of 25  49/2147483648 Ready| 40:4096 435:8192 40:12288");
    EXPECT_EQ(Thread(1), "empty");
    EXPECT_EQ(Thread(2), "32769  0/0 Waiting|Signal of exactly 32 characters! 0:0");
    EXPECT_EQ(Thread(3), "empty");

    EXPECT_TRUE(ForceSuspendThread(0x8001));
    EXPECT_TRUE(SuspendThread(0x1A2B));
    EXPECT_FALSE(SuspendThread(0x1234));
    // Suspending replaces the state and clears the wait text as well. The unknown id 0x1234 above
    // is refused.
    EXPECT_EQ(Thread(2), "32769  0/0 Suspended| 0:0");

    uint32_t count = 0;
    uint16_t handle = 0, selector = 9, handles[1] = {0};
    uint64_t base = 0, size = 0;
    char name[6];
    EXPECT_TRUE(GetModuleCount(count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(GetModuleEntry(1, name, sizeof name, handle));
    EXPECT_EQ(handle, 6);
    // Six bytes keep five characters and the terminator of user.dll.
    EXPECT_STREQ(name, "user.");
    EXPECT_TRUE(GetModuleSelector(6, selector));
    EXPECT_EQ(selector, 0x1B3);
    EXPECT_TRUE(GetModuleBase(6, base));
    // One above the largest 32-bit value, so a base squeezed through 32 bits would come back as 0.
    EXPECT_EQ(base, 0x100000000u);
    EXPECT_TRUE(GetModuleSize(5, size));
    EXPECT_EQ(size, 0x20000u);
    // Program 0x42 lists module 7, but no module section describes it, so the lookup fails.
    EXPECT_FALSE(GetModuleBase(7, base));

    EXPECT_TRUE(GetProgramCount(count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(GetProgramEntry(0, name, sizeof name, handle));
    EXPECT_EQ(handle, 0x42);
    EXPECT_TRUE(GetProgramModules(0, handles, 1, count)); // two handles, room for one
    // The count tells how many handles were stored, not how many the program has. These program
    // calls take a slot number, while the process calls below take the handle 9.
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(GetProgramProcesses(0, handles, 1, count));
    EXPECT_EQ(handles[0], 9);
    uint16_t info = 0;
    EXPECT_TRUE(GetProcessModuleInfo(9, 5, info));
    EXPECT_EQ(info, 3);
    EXPECT_TRUE(GetProcessModuleInfo(9, 6, info));
    // Module 6 is listed without a number, which reads as 0 and still succeeds; module 7 is not in
    // the process at all, and that is a failure.
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(GetProcessModuleInfo(9, 7, info));
    EXPECT_TRUE(GetProcessThreads(9, handles, 1, count));
    EXPECT_EQ(handles[0], 0x1A2B);
}

// On the host the threads and mapped files are this process's; no other
// program lies below the (empty) drive c, and this process is no program.
TEST_F(SystemStateTest, HostThreadsAndFilesAreThisProcess)
{
    std::filesystem::create_directories(m_base / "c");
    UseMachine("drive.c = c\n");
    uint32_t threads = 0;
    ASSERT_TRUE(GetThreadSlotCount(threads));
    ASSERT_GE(threads, 1u);
    uint8_t record[kThreadRecordSize];
    uint8_t info[kThreadInfoSize];
    ASSERT_TRUE(GetThreadState(0, record, sizeof record));
    ASSERT_TRUE(GetThreadInfo(0, info));
    uint16_t id = Read16(record, kThreadIdOffset);
    // The record and the shorter info block have their own layouts but must name the same thread
    // for the same slot.
    EXPECT_EQ(Read16(info, ThreadInfoField::Id), id);
    EXPECT_EQ(Text(record, kThreadNameOffset, kThreadNameSize), "kernel_tests");
    EXPECT_TRUE(SuspendThread(id)); // marks the model only: this thread goes on
    ASSERT_TRUE(GetThreadState(0, record, sizeof record));
    EXPECT_EQ(Text(record, kThreadStateOffset, kThreadTextSize), "Suspended");
    EXPECT_FALSE(GetThreadState(threads, record, sizeof record));

    // Starts at 9 so that the expected 0 has to come from the call.
    uint32_t programs = 9, modules = 0;
    ASSERT_TRUE(GetProgramCount(programs));
    EXPECT_EQ(programs, 0u);
    ASSERT_TRUE(GetModuleCount(modules));
    ASSERT_GE(modules, 2u); // the program file and the C library at least
    bool found = false;
    for (uint32_t slot = 0; slot < modules && !found; ++slot) {
        char name[64];
        uint16_t module = 0;
        uint64_t base = 0;
        ASSERT_TRUE(GetModuleEntry(slot, name, sizeof name, module));
        found = std::string(name) == "kernel_tests";
        // The base is looked up only for the slot whose name matched; for the others the first
        // half of the condition already holds.
        EXPECT_TRUE(!found || (GetModuleBase(module, base) && base != 0));
    }
    EXPECT_TRUE(found);
}

// A count lists the host's threads again: a thread started since the last
// look has a slot, and the slots end where the count says.
TEST_F(SystemStateTest, CountingSeesNewHostThreads)
{
    std::filesystem::create_directories(m_base / "c");
    UseMachine("drive.c = c\n");
    uint8_t record[kThreadRecordSize];
    uint32_t before = 0;
    ASSERT_TRUE(GetThreadSlotCount(before));
    ASSERT_TRUE(GetThreadState(before - 1, record, sizeof record));
    // Declared before the thread that refers to it, and so still alive when that thread is joined.
    std::atomic<bool> done{false};
    std::thread extra([&] {
        // Sleeps for at most about 10 seconds (1000 times 10 ms), so the join below ends even if
        // done were never set.
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    uint32_t after = 0;
    // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
    // joinable std::thread, which terminates the program.
    EXPECT_TRUE(GetThreadSlotCount(after));
    EXPECT_EQ(after, before + 1);
    EXPECT_TRUE(GetThreadState(after - 1, record, sizeof record));
    EXPECT_FALSE(GetThreadState(after, record, sizeof record));
    done = true;
    extra.join();
}

} // namespace
