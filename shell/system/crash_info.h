#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/date_time.h"

// The crash records the kernel kept after a system crash, one per processor
// that was running, decoded for CRASH. A record is read by its processor
// index (0 to 15); every part of it that lies beyond the bytes the kernel
// gave counts as absent.

// A segment descriptor or a descriptor table register of a record.
struct TCrashDescriptor {
    uint16_t m_selector = 0;
    uint32_t m_base = 0;
    uint32_t m_limit = 0;
    int32_t m_valid = 0;    // decoded from a present descriptor or a table register
    char m_typeName[32] = {};
};

struct TCrashThread {
    uint16_t m_id = 0;
    int32_t m_priority = 0;
    int32_t m_processor = 0;     // 0 when it is the record's own processor
    int32_t m_waitProcessor = 0; // the same rule
    char m_state[32] = {};
    char m_name[33] = {};
};

struct TCrashEvent {
    explicit TCrashEvent(uint64_t time) : m_time(time) {}

    int32_t m_processorIndex = 0;
    TDateTime m_time;
    uint16_t m_type = 0;
    uint16_t m_process = 0;
    uint32_t m_data = 0;
};

// One processor's record.
struct TCrashCore {
    static constexpr int kMaxThreads = 50;
    static constexpr int kMaxEvents = 512;
    // Positions of the named words and register slots.
    enum { kCr0 = 2, kCr2 = 3, kCr3 = 4, kCr4 = 5 };
    enum { kEip, kEflags, kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi };
    enum { kEs, kCs, kSs, kDs, kFs, kGs, kLdt, kTr };

    uint32_t Register(int slot) const { return static_cast<uint32_t>(m_registers[slot]); }

    uint16_t m_processorId = 0;
    int16_t m_nesting = 0;
    uint32_t m_words[11] = {};     // the words from 0x10 to 0x3B
    uint64_t m_registers[18] = {};
    TCrashDescriptor m_descriptors[8];
    TCrashDescriptor m_gdt;
    TCrashDescriptor m_idt;
    std::vector<uint8_t> m_stack; // the stack from ESP to the top of its page; empty without a copy
    std::vector<TCrashThread> m_threads;
    std::vector<std::unique_ptr<TCrashEvent>> m_events;
};

class TCrashInfo {
public:
    static constexpr int kProcessorCount = 16;
    static constexpr uint32_t kRecordSize = 16384;

    // Reads the record of every processor that has one.
    TCrashInfo();
    virtual ~TCrashInfo();
    TCrashInfo(const TCrashInfo&) = delete;
    TCrashInfo& operator=(const TCrashInfo&) = delete;

    // Reads and decodes the record of one processor; none, no core.
    void ParseCore(int processorIndex);
    // Decodes `size` bytes of a record as the core of processor index
    // `processorIndex`; a record shorter than its fixed part gives no core,
    // and an index that already has a core keeps it.
    void ParseRecord(int processorIndex, const uint8_t* record, uint32_t size);

    const TCrashCore* GetCore(int processorIndex) const;
    // All events of all cores in time order; equal times keep the order in
    // which they were read.
    const std::vector<const TCrashEvent*>& GetEvents() const { return m_events; }

private:
    void InsertEvent(const TCrashEvent* event);

    std::unique_ptr<TCrashCore> m_cores[kProcessorCount];
    std::vector<const TCrashEvent*> m_events;
};

void DecodeCrashDescriptor(TCrashDescriptor& target, const uint8_t* raw);
void DecodeCrashTableRegister(TCrashDescriptor& target, const uint8_t* raw);
void DecodeCrashThread(uint16_t processorId, TCrashThread& target, const uint8_t* raw);
