/*
 * Keeps the event queue of a debuggee and a process-wide registry of thread ids, module names,
 * selectors and target handles. A backend pushes events; a reader waits, peeks at the front and
 * pops it, with the target's own mutex guarding the queue. The registry has a separate mutex and
 * refers to targets weakly or by handle, so it does not keep them alive itself. A target must be
 * owned by a shared_ptr before it registers a thread id, and its destructor takes back its ids and
 * module handles.
 */
#include "kernel/debug_target.h"

#include <cstring>
#include <map>

#include "kernel/handle_lookup.h"

namespace {

struct Registry {
    std::mutex mutex;
    // Weak, so that a lookup comes back null once the target is gone instead of prolonging its
    // life.
    std::map<uint32_t, std::weak_ptr<DebugTarget>> threads;
    std::map<uint32_t, std::string> modules;
    std::map<std::string, uint32_t> listed; // module handles of the program list
    std::map<uint32_t, DebugSelector> selectors;
    std::vector<uint16_t> targets;
    uint32_t nextThread = 1;
    uint32_t nextModule = 1;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The next free id in 1..0xFFFF after `next`, 0 when all are taken.
template <class Map>
uint32_t FreeId(Map& map, uint32_t& next)
{
    // The cursor moves past the id it returns, so a released id is not handed out again until the
    // cursor has wrapped round: with next at 0xFFFF and that id free, the result is 0xFFFF and
    // next becomes 1. The caller must hold the registry's mutex.
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        uint32_t id = next;
        next = next >= 0xFFFF ? 1 : next + 1;
        if (!map.count(id))
            return id;
    }
    return 0;
}

} // namespace

DebugTarget::DebugTarget()
{
    m_ready.Open();
}

// Names made by RegisterModuleName are not in m_modules, so they outlive the targets.
DebugTarget::~DebugTarget()
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (uint32_t id : m_threadIds)
            registry.threads.erase(id);
        for (uint32_t module : m_modules)
            registry.modules.erase(module);
    }
}

// Reads only the atomic count, so a waiter can ask without contending for m_mutex.
bool DebugTarget::IsWaitReady()
{
    return m_queued.load() > 0;
}

// Uses the lock that PushEvent and PopEvent hold around m_ready.Set, so the flag cannot change in
// the middle of this call.
void DebugTarget::SleepBegins()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ready.SleepBegins();
}

void DebugTarget::SleepEnds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ready.SleepEnds();
}

// The unlocked count is a quick way out for an empty queue. The check under the lock is still
// needed, because another reader may pop in between. Events join at the back, so PeekEventData
// sees the same event until PopEvent is called.
bool DebugTarget::PeekEvent(uint32_t& code, uint32_t& thread)
{
    if (m_queued.load() == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        return false;
    code = m_events.front().code;
    thread = m_events.front().thread;
    return true;
}

// buffer needs room for kDebugRecordSize bytes, since the whole record is copied even when the
// event filled less of it.
bool DebugTarget::PeekEventData(void* buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        return false;
    std::memcpy(buffer, m_events.front().record, kDebugRecordSize);
    return true;
}

bool DebugTarget::PopEvent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        return false;
    m_events.pop_front();
    // Flag and count follow the queue under one lock; a flag left set after the last event would
    // wake waiters for nothing.
    m_ready.Set(!m_events.empty());
    m_queued = m_events.size();
    return true;
}

void DebugTarget::PushEvent(DebugEvent code, uint32_t thread, const void* record, size_t size)
{
    // The empty braces zero the record, so a null or short one reads as zeros past its end.
    Event event{static_cast<uint32_t>(code), thread, {}};
    if (record)
        std::memcpy(event.record, record, size < kDebugRecordSize ? size : kDebugRecordSize);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_ready.Set(true);
    // Set last: a reader that sees it finds the lock about to be free.
    m_queued = m_events.size();
}

// A nonzero id is taken as given and replaces an earlier holder in the registry. For 0, FreeId
// picks one; a result of 0 means that all are in use and nothing was registered.
uint32_t DebugTarget::AddThreadId(uint32_t id)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (id == 0)
        id = FreeId(registry.threads, registry.nextThread);
    if (id == 0)
        return 0;
    registry.threads[id] = weak_from_this();
    m_threadIds.push_back(id);
    return id;
}

void DebugTarget::RemoveThreadId(uint32_t id)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.threads.find(id);
    // Another target may have taken the id over since, so the entry goes only if it still points
    // here.
    if (found != registry.threads.end() && found->second.lock().get() == this)
        registry.threads.erase(found);
    std::erase(m_threadIds, id);
}

// Makes a new handle at each call, even for a name already present, unlike RegisterModuleName.
uint32_t DebugTarget::AddModule(const std::string& name)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    uint32_t module = FreeId(registry.modules, registry.nextModule);
    if (module == 0)
        return 0;
    registry.modules[module] = name;
    m_modules.push_back(module);
    return module;
}

uint32_t RegisterModuleName(const std::string& name)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.listed.find(name);
    if (found != registry.listed.end())
        return found->second;
    uint32_t module = FreeId(registry.modules, registry.nextModule);
    // A failure is not remembered, so a later call with the same name tries again.
    if (module != 0) {
        registry.modules[module] = name;
        registry.listed[name] = module;
    }
    return module;
}

std::shared_ptr<DebugTarget> FindDebugTarget(uint16_t process)
{
    return FindHandleAs<DebugTarget>(process, HandleType::kDebug);
}

bool LookupDebugTarget(uint16_t process, std::shared_ptr<DebugTarget>& target)
{
    return LookupHandle(process, HandleType::kDebug, target);
}

std::shared_ptr<DebugTarget> FindThreadTarget(uint32_t thread)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.threads.find(thread);
    return found == registry.threads.end() ? nullptr : found->second.lock();
}

uint16_t AddDebugTarget(std::shared_ptr<DebugTarget> target)
{
    uint16_t handle = NewHandle(HandleType::kDebug, target);
    if (handle != 0) {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.targets.push_back(handle);
    }
    return handle;
}

void RemoveDebugTarget(uint16_t process)
{
    // Done before the registry is locked: if this drops the last reference, ~DebugTarget locks the
    // same mutex and would deadlock.
    FreeHandle(process, HandleType::kDebug);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::erase(registry.targets, process);
}

std::vector<std::shared_ptr<DebugTarget>> AllDebugTargets()
{
    std::vector<uint16_t> handles;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Copied so that the handle lookups run without the registry's mutex. A handle freed in
        // the meantime finds nothing and is skipped.
        handles = registry.targets;
    }
    std::vector<std::shared_ptr<DebugTarget>> targets;
    for (uint16_t handle : handles)
        if (auto target = FindDebugTarget(handle))
            targets.push_back(target);
    return targets;
}

// name is left untouched on a miss.
bool GetModuleNameText(uint32_t module, std::string& name)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.modules.find(module);
    if (found == registry.modules.end())
        return false;
    name = found->second;
    return true;
}

void SetDebugSelector(uint32_t selector, const DebugSelector& info)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.selectors[selector] = info;
}

void ClearDebugSelectors()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.selectors.clear();
}

bool FindDebugSelector(uint32_t selector, DebugSelector& info)
{
    // Flat selectors are answered first with the defaults, 32-bit operands and a limit of
    // 0xFFFFFFFF, so a table entry for one has no effect and ClearDebugSelectors cannot remove
    // them.
    if (IsFlatSelector(selector)) {
        info = DebugSelector();
        return true;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.selectors.find(selector);
    if (found == registry.selectors.end())
        return false;
    info = found->second;
    return true;
}
