/*
 * Decodes the raw crash record of each processor into a core and merges the events of all cores
 * into one list ordered by time. The constructor reads one record per processor when a log is
 * present; a record that is missing or too short leaves its slot empty. Each core owns its
 * threads, stack copy and events, while the common list only points to those events. Fixed fields
 * are read as little-endian values at set offsets, and the variable parts are limited by the size
 * that was read.
 */
#include "shell/system/crash_info.h"

#include <algorithm>
#include <cstring>

#include "kernel/crash_log.h"
#include "kernel/little_endian.h"

namespace {

// Offsets in a raw record.
constexpr uint32_t kProcessorIdAt = 0x0A;
// The fixed fields follow each other without gaps from here: 11 words of 4 bytes end at 0x3C, and
// 18 registers of 8 bytes end at 0xCC.
constexpr uint32_t kWordsAt = 0x10;
constexpr uint32_t kRegistersAt = 0x3C;
constexpr uint32_t kNestingAt = 0xCC;
// Eight entries of 12 bytes end at 0x12E, where the two table registers of the same size follow.
constexpr uint32_t kDescriptorsAt = 0xCE;
constexpr uint32_t kGdtAt = 0x12E;
constexpr uint32_t kIdtAt = 0x13A;
constexpr uint32_t kThreadCountAt = 0x146;
constexpr uint32_t kThreadsAt = 0x148; // also the end of the fixed part
constexpr uint32_t kStackAt = 0x1000;
constexpr uint32_t kStackPageSize = 0x1000;
constexpr uint32_t kEventsAt = 0x2000;

constexpr uint32_t kDescriptorSize = 12;
// Ten bytes of numbers and the 32-byte name.
constexpr uint32_t kThreadSize = 42;
constexpr uint32_t kThreadNameSize = 32;
constexpr uint32_t kEventSize = 16;

// The name of a descriptor type (the access byte's bits 0 to 4).
const char* DescriptorTypeName(int type)
{
    static const char* const kSystemTypes[16] = {
        "Invalid",      "TSS 16, avail", "LDT",          "TSS 16, busy",  "Call gate 16", "Task gate",
        "Int gate 16",  "Trap gate 16",  "Invalid",      "TSS 32, avail", "Invalid",      "TSS 32, busy",
        "Call gate 32", "Invalid",       "Int gate 32",  "Trap gate 32",
    };
    static const char* const kSegmentTypes[8] = {
        "Read, up", "Read/write, up", "Read, down", "Read/write, down",
        "Code",     "Code/read",      "Code conf",  "Code/read conf",
    };
    // For code and data segments bit 0 is the accessed flag and does not change the name: 0x1B
    // gives (27 - 16) / 2 = 5, "Code/read".
    return type < 16 ? kSystemTypes[type] : kSegmentTypes[(type - 16) / 2];
}

void CopyText(char (&target)[32], const char* text)
{
    // Writes at most 31 characters and leaves the last byte alone, so the target must already end
    // in a NUL; callers assign a fresh object first.
    std::strncpy(target, text, sizeof target - 1);
}

} // namespace

void DecodeCrashDescriptor(TCrashDescriptor& target, const uint8_t* raw)
{
    target = TCrashDescriptor();
    uint8_t access = raw[2];
    // Bit 7 of the access byte is the present bit. Without it the selector, base and limit are not
    // taken over.
    if (!(access & 0x80)) {
        CopyText(target.m_typeName, "Invalid");
        return;
    }
    target.m_selector = ReadLe16(raw);
    target.m_base = ReadLe32(raw + 4);
    target.m_limit = ReadLe32(raw + 8);
    target.m_valid = 1;
    CopyText(target.m_typeName, DescriptorTypeName(access & 0x1F));
}

// GDT and IDT registers have only a base and a limit, so there is no present bit to test and the
// result is marked valid.
void DecodeCrashTableRegister(TCrashDescriptor& target, const uint8_t* raw)
{
    target = TCrashDescriptor();
    target.m_base = ReadLe32(raw + 4);
    target.m_limit = ReadLe32(raw + 8);
    target.m_valid = 1;
}

void DecodeCrashThread(uint16_t processorId, TCrashThread& target, const uint8_t* raw)
{
    static const char* const kStates[] = {"Unknown", "Running", "Wakeup", "Ready"};
    target = TCrashThread();
    int32_t state = ReadLeSigned16(raw + 4);
    // A state outside 1 to 3 is shown as "Unknown", so the raw value cannot index past the table.
    CopyText(target.m_state, kStates[state >= 1 && state <= 3 ? state : 0]);
    target.m_id = ReadLe16(raw);
    target.m_priority = ReadLeSigned16(raw + 2);
    // A reference to the record's own processor becomes 0. The ID is cast because the fields are
    // read as signed: 0xFFFF has to match -1.
    auto processor = [processorId](int32_t value) { return value == static_cast<int16_t>(processorId) ? 0 : value; };
    target.m_processor = processor(ReadLeSigned16(raw + 6));
    target.m_waitProcessor = processor(ReadLeSigned16(raw + 8));
    // The name is not always terminated: at most its 32 bytes are taken.
    const uint8_t* name = raw + 10;
    const void* end = std::memchr(name, 0, kThreadNameSize);
    size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - name) : kThreadNameSize;
    std::memcpy(target.m_name, name, length);
}

TCrashInfo::TCrashInfo()
{
    if (!IsCrashLogPresent())
        return;
    for (int index = 0; index < kProcessorCount; ++index)
        ParseCore(index);
}

TCrashInfo::~TCrashInfo() = default;

void TCrashInfo::ParseCore(int processorIndex)
{
    std::vector<uint8_t> record(kRecordSize);
    uint32_t size = 0;
    if (processorIndex < 0 || processorIndex >= kProcessorCount ||
        !ReadCrashLog(static_cast<uint32_t>(processorIndex), record.data(), kRecordSize, size))
        return;
    ParseRecord(processorIndex, record.data(), size);
}

void TCrashInfo::ParseRecord(int processorIndex, const uint8_t* record, uint32_t size)
{
    // A core already present is kept, because the common list points to its events. The size check
    // covers all fixed fields, so they can be read below without further tests.
    if (processorIndex < 0 || processorIndex >= kProcessorCount || m_cores[processorIndex] || size < kThreadsAt)
        return;
    // The later limits for threads, events and stack are all worked out from this size.
    size = std::min(size, kRecordSize);
    auto core = std::make_unique<TCrashCore>();
    core->m_processorId = ReadLe16(record + kProcessorIdAt);
    core->m_nesting = static_cast<int16_t>(ReadLe16(record + kNestingAt));
    for (int i = 0; i < 11; ++i)
        core->m_words[i] = ReadLe32(record + kWordsAt + 4 * i);
    for (int i = 0; i < 18; ++i)
        core->m_registers[i] = ReadLe64(record + kRegistersAt + 8 * i);
    for (int i = 0; i < 8; ++i)
        DecodeCrashDescriptor(core->m_descriptors[i], record + kDescriptorsAt + kDescriptorSize * i);
    DecodeCrashTableRegister(core->m_gdt, record + kGdtAt);
    DecodeCrashTableRegister(core->m_idt, record + kIdtAt);

    // Threads: at most 50, and only the entries the record holds whole.
    int32_t threads = std::clamp(ReadLeSigned16(record + kThreadCountAt), 0, TCrashCore::kMaxThreads);
    // A record that ends at 0x1A0 has 88 bytes after the fixed part, which is room for 2 threads
    // of 42 bytes.
    threads = std::min(threads, static_cast<int32_t>((size - kThreadsAt) / kThreadSize));
    core->m_threads.resize(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i)
        DecodeCrashThread(core->m_processorId, core->m_threads[static_cast<size_t>(i)],
                          record + kThreadsAt + kThreadSize * static_cast<uint32_t>(i));

    // Events: the slots the record holds whole, empty ones skipped.
    uint32_t slots = size > kEventsAt ? std::min<uint32_t>((size - kEventsAt) / kEventSize, TCrashCore::kMaxEvents) : 0;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const uint8_t* raw = record + kEventsAt + kEventSize * slot;
        uint16_t type = ReadLe16(raw + 8);
        if (type == 0)
            continue;
        // Allocated one by one, so the address stays the same when the core's vector grows and the
        // common list can keep a plain pointer.
        auto event = std::make_unique<TCrashEvent>(ReadLe64(raw));
        event->m_processorIndex = processorIndex;
        event->m_type = type;
        event->m_process = ReadLe16(raw + 10);
        event->m_data = ReadLe32(raw + 12);
        InsertEvent(event.get());
        core->m_events.push_back(std::move(event));
    }

    // Stack copy: from ESP to the top of a one-page stack segment, when the
    // record holds that page.
    uint32_t esp = core->Register(TCrashCore::kEsp);
    // A limit of 0xFFF means a segment of one page, so ESP is an offset into the copied page:
    // 0xFF0 keeps its last 16 bytes.
    if (core->m_descriptors[TCrashCore::kSs].m_limit == kStackPageSize - 1 && esp < kStackPageSize &&
        size >= kStackAt + kStackPageSize)
        core->m_stack.assign(record + kStackAt + esp, record + kStackAt + kStackPageSize);

    m_cores[processorIndex] = std::move(core);
}

const TCrashCore* TCrashInfo::GetCore(int processorIndex) const
{
    // Null for an index out of range as well as for a processor without a decoded record.
    return processorIndex >= 0 && processorIndex < kProcessorCount ? m_cores[processorIndex].get() : nullptr;
}

void TCrashInfo::InsertEvent(const TCrashEvent* event)
{
    // After every event of an equal or earlier time.
    double time = event->m_time.ToDouble();
    // The binary search relies on the list being sorted, which holds as long as events enter it
    // only here.
    auto later = std::upper_bound(m_events.begin(), m_events.end(), time,
                                  [](double value, const TCrashEvent* listed) { return value < listed->m_time.ToDouble(); });
    m_events.insert(later, event);
}
