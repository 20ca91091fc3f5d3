/*
 * Checks how TCrashInfo decodes the crash records of the processors. CrashRecord builds the bytes,
 * and WriteRecord stores them as files in the folder that the machine names as crashlog, where a
 * new TCrashInfo finds them; the records must therefore be written first. The test of the bounds
 * skips the files and passes bytes and a size to ParseRecord. The results are read per core with
 * GetCore and across the cores with GetEvents.
 */
#include "shell/system/crash_info.h"

#include "tests/common/temp_machine.h"
#include "tests/shell/system/crash_record.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A time value: the hour and the fraction of the hour.
constexpr uint64_t Time(uint32_t hour, uint32_t fraction)
{
    // With the hour in the upper half, two times compare as plain numbers.
    return static_cast<uint64_t>(hour) << 32 | fraction;
}

class CrashInfoTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base / "crash");
        UseMachine("crashlog = crash\n");
    }

    // The index in the file name is the one GetCore takes later; it is independent of the
    // processor id inside the record. The stream is a temporary, so the file is closed when the
    // statement ends.
    void WriteRecord(int processorIndex, const std::string& bytes)
    {
        std::ofstream(m_base / "crash" / ("cpu" + std::to_string(processorIndex)), std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(CrashInfoTest, DecodesRegistersDescriptorsAndThreads)
{
    CrashRecord record;
    record.ProcessorId(0x0102).Word(2, 0x80000011).Word(5, 0x690).Nesting(-2);
    // Registers are stored with 64 bits but only the lower 32 are kept: EIP decodes to 0x00401000.
    record.Register(CrashRecord::kEip, 0xAAAABBBB00401000).Register(CrashRecord::kEsp, 0xFE8);
    // In 0x9A bit 7 says present and the lower five bits are the type, 0x1A, a readable code
    // segment. The 0x12 of DS lacks bit 7.
    record.Descriptor(CrashRecord::kCs, 0x0008, 0x9A, 0x1000, 0xFFFFF);
    record.Descriptor(CrashRecord::kDs, 0x0010, 0x12, 0, 0); // not present
    record.Descriptor(CrashRecord::kSs, 0x0018, 0x88, 0x2000, 0xFFF);
    // The GDT entry has a base and a limit but no type. It decodes as valid although its type byte
    // is 0, and its selector 0x1234 is dropped.
    record.Descriptor(CrashRecord::kGdt, 0x1234, 0, 0xC0000000, 0x3FF);
    record.ThreadCount(3);
    // The processor 0x0102, the id of this record, decodes to 0 both here and as the processor
    // waited for in the next entry, while 5 and -1 stay as they are. States 1 and 2 have names; 9
    // gives "Unknown". The name fills its 32 bytes without a closing NUL.
    record.Thread(0, 7, -3, 1, 0x0102, 0, std::string(32, 'N'));
    record.Thread(1, 8, 4, 2, 5, 0x0102, "idle");
    record.Thread(2, 9, 0, 9, -1, 6, "");
    WriteRecord(1, record.m_bytes);

    TCrashInfo info;
    ASSERT_EQ(info.GetCore(0), nullptr);
    const TCrashCore* core = info.GetCore(1);
    // The checks below go through this pointer, so the test must stop here if it is null.
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->m_processorId, 0x0102);
    EXPECT_EQ(core->m_nesting, -2);
    EXPECT_EQ(core->m_words[TCrashCore::kCr0], 0x80000011u);
    EXPECT_EQ(core->m_words[TCrashCore::kCr4], 0x690u);
    EXPECT_EQ(core->Register(TCrashCore::kEip), 0x00401000u);

    const TCrashDescriptor& cs = core->m_descriptors[TCrashCore::kCs];
    EXPECT_EQ(cs.m_selector, 0x0008);
    EXPECT_EQ(cs.m_limit, 0xFFFFFu);
    EXPECT_EQ(cs.m_valid, 1);
    EXPECT_STREQ(cs.m_typeName, "Code/read");
    const TCrashDescriptor& ds = core->m_descriptors[TCrashCore::kDs];
    EXPECT_EQ(ds.m_selector, 0); // a descriptor that is not present keeps nothing
    EXPECT_EQ(ds.m_valid, 0);
    EXPECT_STREQ(ds.m_typeName, "Invalid");
    EXPECT_EQ(core->m_descriptors[TCrashCore::kSs].m_valid, 1);
    EXPECT_STREQ(core->m_descriptors[TCrashCore::kSs].m_typeName, "Invalid"); // present, of type 8
    EXPECT_EQ(core->m_gdt.m_selector, 0);
    EXPECT_EQ(core->m_gdt.m_base, 0xC0000000u);
    EXPECT_EQ(core->m_gdt.m_valid, 1);
    EXPECT_STREQ(core->m_gdt.m_typeName, "");

    ASSERT_EQ(core->m_threads.size(), 3u);
    EXPECT_EQ(core->m_threads[0].m_priority, -3);
    EXPECT_EQ(core->m_threads[0].m_processor, 0);
    EXPECT_STREQ(core->m_threads[0].m_state, "Running");
    EXPECT_EQ(std::string(core->m_threads[0].m_name), std::string(32, 'N')); // cut at 32, never run on
    EXPECT_EQ(core->m_threads[1].m_processor, 5);
    EXPECT_EQ(core->m_threads[1].m_waitProcessor, 0);
    EXPECT_STREQ(core->m_threads[1].m_state, "Wakeup");
    EXPECT_STREQ(core->m_threads[1].m_name, "idle");
    EXPECT_EQ(core->m_threads[2].m_processor, -1);
    EXPECT_STREQ(core->m_threads[2].m_state, "Unknown");

    // ESP 24 bytes below the top of the one-page stack: 24 bytes are copied.
    EXPECT_EQ(core->m_stack.size(), 24u);
}

TEST_F(CrashInfoTest, DescriptorTypeNames)
{
    // Types below 16 are system descriptors, 16 to 23 data and 24 to 31 code. In the last two
    // groups bit 1 adds write or read, bit 2 means expand down or conforming, and bit 0 does not
    // change the name: 21 = 16 + 4 + 1 is "Read, down".
    struct Case {
        uint8_t type;
        const char* name;
    } cases[] = {{0, "Invalid"},          {1, "TSS 16, avail"}, {2, "LDT"},          {5, "Task gate"},
                 {8, "Invalid"},          {9, "TSS 32, avail"}, {10, "Invalid"},     {13, "Invalid"},
                 {15, "Trap gate 32"},    {16, "Read, up"},     {19, "Read/write, up"}, {21, "Read, down"},
                 {23, "Read/write, down"}, {25, "Code"},        {28, "Code conf"},    {31, "Code/read conf"}};
    for (const Case& c : cases) {
        // The selector comes first with its low byte in front, so 0x34, 0x12 reads as 0x1234. The
        // third byte joins the present bit and the type; the rest is zero.
        uint8_t raw[12] = {0x34, 0x12, static_cast<uint8_t>(0x80 | c.type)};
        TCrashDescriptor descriptor;
        DecodeCrashDescriptor(descriptor, raw);
        EXPECT_STREQ(descriptor.m_typeName, c.name) << static_cast<int>(c.type);
        EXPECT_EQ(descriptor.m_selector, 0x1234);
    }
}

TEST_F(CrashInfoTest, EventsOfAllCoresInTimeOrder)
{
    CrashRecord first;
    // The slots are deliberately not in time order: slot 3 is the earliest with 10, then slot 5
    // with 30 and slot 0 with 50. The event of the second record also has 30 and tests the order
    // of equal times.
    first.Event(0, Time(100, 50), 1, 0x10, 0xA).Event(3, Time(100, 10), 2, 0x11, 0xB).Event(5, Time(100, 30), 3, 0, 0);
    CrashRecord second;
    second.Event(511, Time(100, 30), 4, 0x12, 0xC);
    WriteRecord(0, first.m_bytes);
    WriteRecord(2, second.m_bytes);

    TCrashInfo info;
    ASSERT_EQ(info.GetEvents().size(), 4u);
    const int types[] = {2, 3, 4, 1}; // equal times keep processor index 0 first
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(info.GetEvents()[i]->m_type, types[i]) << i;
    EXPECT_EQ(info.GetEvents()[2]->m_processorIndex, 2);
    EXPECT_EQ(info.GetEvents()[2]->m_data, 0xCu);
    // A core lists only its own events, and the slots left empty give none.
    EXPECT_EQ(info.GetCore(0)->m_events.size(), 3u);
}

// What a record decodes to is bounded by the bytes the kernel gave and by the
// record's own limits.
TEST_F(CrashInfoTest, BoundsFromTheRecordAndItsSize)
{
    struct Case {
        const char* what;
        int16_t threadCount;
        uint32_t esp;
        uint32_t ssLimit;
        size_t size;
        size_t threads;
        size_t stack;
        size_t events;
    } cases[] = {
        {"whole record", 60, 0xFF0, 0xFFF, 16384, 50, 16, 512},
        {"negative count", -5, 0x1000, 0xFFF, 16384, 0, 0, 512},
        {"ESP off the page", 2, 0xFFFFFFF0, 0xFFF, 16384, 2, 0, 512},
        {"larger stack segment", 2, 0x10, 0x1FFF, 16384, 2, 0, 512},
        {"three thread entries", 10, 0xFF0, 0xFFF, 0x148 + 3 * 42 + 41, 3, 0, 0},
        {"half the stack page", 1, 0x800, 0xFFF, 0x1800, 1, 0, 0},
        {"five event slots", 1, 0x10, 0xFFF, 0x2000 + 5 * 16 + 15, 1, 0xFF0, 5},
        {"only the fixed part", 1, 0, 0xFFF, 0x148, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CrashRecord record;
        record.ThreadCount(c.threadCount).Register(CrashRecord::kEsp, c.esp);
        record.Descriptor(CrashRecord::kSs, 0x18, 0x92, 0, c.ssLimit);
        // More threads are written than a record may yield, so the count, the size and the limit
        // decide the result, not a lack of entries.
        for (int i = 0; i < 60; ++i)
            record.Thread(i, static_cast<uint16_t>(i), 0, 3, 0, 0, "t");
        for (int slot = 0; slot < 512; ++slot)
            record.Event(slot, Time(1, static_cast<uint32_t>(slot)), 1, 0, 0);
        TCrashInfo info;
        // The buffer holds more than the shorter sizes say; what lies behind c.size must not show
        // up in the result.
        info.ParseRecord(4, reinterpret_cast<const uint8_t*>(record.m_bytes.data()), static_cast<uint32_t>(c.size));
        const TCrashCore* core = info.GetCore(4);
        ASSERT_NE(core, nullptr) << c.what;
        EXPECT_EQ(core->m_threads.size(), c.threads) << c.what;
        EXPECT_EQ(core->m_stack.size(), c.stack) << c.what;
        EXPECT_EQ(core->m_events.size(), c.events) << c.what;
    }
    TCrashInfo info;
    // One byte less than the fixed part gives no core at all, whereas exactly 0x148 bytes give a
    // core with empty lists.
    std::string shortRecord(0x147, '\0');
    info.ParseRecord(0, reinterpret_cast<const uint8_t*>(shortRecord.data()), 0x147);
    EXPECT_EQ(info.GetCore(0), nullptr);
}
