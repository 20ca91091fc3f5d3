#pragma once
#include <cstdint>

#include "lib/string.h"

// A break the debugger set: a global one replaces a code byte with 0xCC, a
// local one lives in a debug-register slot of the thread being resumed.
class TDebugBreak {
public:
    TDebugBreak(uint32_t selector, uint32_t offset, bool local)
        : m_selector(selector), m_offset(offset), m_local(local ? 1 : 0)
    {
    }

    uint32_t m_selector;
    uint32_t m_offset;
    uint8_t m_savedByte = 0xCC;
    int32_t m_local;
    int32_t m_inserted = 0;
    TDebugBreak* m_next = nullptr;
};

// A data watch.
class TDebugWatch {
public:
    TDebugWatch(uint32_t selector, uint32_t offset, uint32_t size) : m_selector(selector), m_offset(offset), m_size(size) {}

    uint32_t m_selector;
    uint32_t m_offset;
    uint32_t m_size;
    TDebugWatch* m_next = nullptr;
};

// One module of the debuggee: the program, a library, or a device code
// segment the debuggee was found in.
class TDebugModule {
public:
    // From a create-process record (flat +0, handle +4, base +16, size +20,
    // RVA +24) or a load-DLL record (flat +0, handle +4, base +8, size +12,
    // RVA +16).
    TDebugModule(const uint8_t* record, bool fromProcess);
    // A device code segment; handle 0 when the kernel does not know it.
    explicit TDebugModule(uint32_t selector);

    void ReadName();

    TString m_name;
    int32_t m_flat = 0;
    uint32_t m_handle = 0;
    uint32_t m_base = 0, m_size = 0, m_rva = 0;
    uint16_t m_codeSelector = 0, m_dataSelector = 0;
    uint32_t m_dataSize = 0;
    int32_t m_changed = 0;
    TDebugModule* m_next = nullptr;
};
