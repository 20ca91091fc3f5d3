#pragma once
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/debug.h"
#include "kernel/host_event.h"
#include "kernel/host_fd.h"
#include "kernel/service_call.h"
#include "kernel/wait_source.h"

// Internal to kernel/: the common part of every debuggee backend (ptrace,
// script). It owns the event queue (a wait member, ready while an event is
// queued), the thread ids and the module handles; the backends fill in
// run control, memory, contexts and debug registers.

// One debug-register slot as a thread should have it.
struct DebugSlot {
    bool enabled = false;
    bool watch = false; // a write watch; else an execution break
    uint32_t offset = 0;
    uint32_t size = 1;
};

class DebugTarget;

// One line of the kernel's thread list.
struct DebugThreadInfo {
    DebugTarget* target = nullptr;
    uint32_t id = 0;
    std::string name;
    uint64_t runTime = 0; // kernel time value used as a duration
    std::string state;
    uint32_t eip = 0;
    uint16_t cs = 0;
};

class DebugTarget : public WaitSource, public std::enable_shared_from_this<DebugTarget> {
public:
    DebugTarget();
    ~DebugTarget() override;
    DebugTarget(const DebugTarget&) = delete;
    DebugTarget& operator=(const DebugTarget&) = delete;

    int WaitDescriptor() const override { return m_ready.Fd(); }
    bool IsWaitReady() override;
    void SleepBegins() override;
    void SleepEnds() override;

    bool PeekEvent(uint32_t& code, uint32_t& thread);
    bool PeekEventData(void* buffer);
    bool PopEvent();

    // Run control and access; `thread` is one of this debuggee's ids.
    virtual bool Resume(uint32_t thread) = 0;
    virtual bool ReadMemory(uint32_t thread, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                            uint32_t& done) = 0;
    virtual bool WriteMemory(uint32_t thread, uint32_t selector, uint32_t offset, const void* data,
                             uint32_t count, uint32_t& done) = 0;
    virtual bool GetContext(uint32_t thread, uint8_t* record) = 0;
    virtual bool SetContext(uint32_t thread, const uint8_t* record) = 0;
    virtual bool SetSlot(uint32_t thread, uint32_t slot, const DebugSlot& wanted) = 0;
    virtual bool Suspend(uint32_t thread) = 0;
    // Starts tracing a listed process; only a process target can.
    virtual bool Attach() { return HostFailure(EPERM); }
    // A listed process that is not traced.
    virtual bool IsIdle() { return false; }
    // Kills or lets go; the debuggee is gone for the services afterwards.
    virtual void End() = 0;
    // Id, name and stop address of every thread (cheap: no host files read).
    virtual void ListThreads(std::vector<DebugThreadInfo>& threads) = 0;
    // Adds the run time and state of one listed thread.
    virtual void AddThreadDetails(DebugThreadInfo&) {}

    // Registers a thread id of this debuggee (0: a new one) and returns it.
    uint32_t AddThreadId(uint32_t id = 0);
    void RemoveThreadId(uint32_t id);
    // A module handle named `name`, freed with the target.
    uint32_t AddModule(const std::string& name);

    // Queues an event (record bytes beyond kDebugRecordSize are dropped).
    void PushEvent(DebugEvent code, uint32_t thread, const void* record, size_t size);
    template <class Record>
    void PushEvent(DebugEvent code, uint32_t thread, const Record& record)
    {
        PushEvent(code, thread, &record, sizeof record);
    }

private:
    struct Event {
        uint32_t code;
        uint32_t thread;
        uint8_t record[kDebugRecordSize];
    };

    std::mutex m_mutex;
    std::deque<Event> m_events;
    std::atomic<size_t> m_queued{0}; // m_events.size(), readable without the lock
    WatchedFlag m_ready; // set while an event is queued
    std::vector<uint32_t> m_threadIds;
    std::vector<uint32_t> m_modules;
};

// The target behind a process handle, or of a thread id; null when none.
std::shared_ptr<DebugTarget> FindDebugTarget(uint16_t process);
// The same for a service: a miss records EBADF.
bool LookupDebugTarget(uint16_t process, std::shared_ptr<DebugTarget>& target);
std::shared_ptr<DebugTarget> FindThreadTarget(uint32_t thread);
// A handle for a new target; 0 when the table is full.
uint16_t AddDebugTarget(std::shared_ptr<DebugTarget> target);
void RemoveDebugTarget(uint16_t process);
// A module handle for a name outside any debuggee (the program list); the
// same name gives the same handle.
uint32_t RegisterModuleName(const std::string& name);
// The name behind a module handle of any target.
bool GetModuleNameText(uint32_t module, std::string& name);
// Every live target, for the thread list.
std::vector<std::shared_ptr<DebugTarget>> AllDebugTargets();
// The threads of every debuggee, in target order (the head of the kernel's
// thread list, kernel/system_state.h).
std::vector<DebugThreadInfo> AllThreads();

// Selector table: the flat selectors and whatever a script adds.
struct DebugSelector {
    uint32_t operandSize = 32;
    uint32_t limit = 0xFFFFFFFF;
    bool device = false; // a device code segment, with the fields below
    std::string name;
    uint32_t codeSize = 0;
    uint32_t dataSelector = 0;
    uint32_t dataSize = 0;
};
void SetDebugSelector(uint32_t selector, const DebugSelector& info);
void ClearDebugSelectors();
bool FindDebugSelector(uint32_t selector, DebugSelector& info);
inline bool IsFlatSelector(uint32_t selector) { return selector == kFlatCode || selector == kFlatData; }
