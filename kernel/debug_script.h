#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/debug.h"
#include "kernel/debug_target.h"

// A debuggee played from a script, so that tests drive every event and stop
// the debug services can report (device code, every vector) without a real
// program. While a script is in use, SpawnProgramForDebug plays it instead of
// starting the program: the first batch of events is queued at once, the
// next one at each resume. The script records what the services did.

struct DebugScriptEvent {
    DebugEvent code;
    uint32_t thread;
    std::vector<uint8_t> record;
    // For stops: the thread's context EIP and CS are set to these (0: unchanged).
    uint32_t eip = 0;
    uint16_t cs = 0;
};

template <class Record>
DebugScriptEvent ScriptEvent(DebugEvent code, uint32_t thread, const Record& record, uint32_t eip = 0,
                             uint16_t cs = 0)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return DebugScriptEvent{code, thread, std::vector<uint8_t>(bytes, bytes + sizeof record), eip, cs};
}

struct DebugScriptResume {
    uint32_t thread;
    bool step;
};

class DebugScript {
public:
    // Event batches: batch 0 at the start, batch n at the n-th resume.
    std::vector<std::vector<DebugScriptEvent>> batches;
    std::map<uint32_t, std::string> threadNames;
    // Thread contexts (kThreadContextSize bytes) by thread id.
    std::map<uint32_t, std::vector<uint8_t>> contexts;
    // Device selectors the kernel knows while the script is in use.
    std::map<uint32_t, DebugSelector> selectors;
    // Memory: flat bytes by linear address (both flat selectors), other
    // selectors by (selector << 32 | offset). A missing byte cannot be reached.
    std::map<uint64_t, uint8_t> memory;
    // When set, writes fail.
    bool readOnly = false;

    // What the services did.
    std::vector<DebugScriptResume> resumes;
    std::map<uint32_t, DebugSlot> slots; // thread << 8 | slot, as they are now
    std::vector<std::pair<uint32_t, DebugSlot>> slotChanges; // every change, in order
    std::vector<uint32_t> suspended;
    bool ended = false;

    void SetBytes(uint32_t selector, uint32_t offset, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> GetBytes(uint32_t selector, uint32_t offset, uint32_t count);
    static uint64_t Key(uint32_t selector, uint32_t offset);

    void SetRegister(uint32_t thread, int field, uint32_t value, int bytes = 4);
    uint32_t GetRegister(uint32_t thread, int field, int bytes = 4);

    std::mutex mutex; // held by the target while it reads or changes the script
};

// Plays `script` for the next programs started for debugging (null: none).
void UseDebugScript(std::shared_ptr<DebugScript> script);
// Internal to kernel/: the scripted debuggee for `path`, or null when no
// script is in use.
std::shared_ptr<DebugTarget> StartScriptedDebuggee(const char* path);
