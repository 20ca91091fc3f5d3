/*
 * Plays a prepared list of event batches through the DebugTarget interface. StartScriptedDebuggee
 * takes the script set by UseDebugScript, builds a target around it and calls Start, which
 * registers the thread ids and queues batch 0; each successful Resume then moves on to the next
 * batch. Memory, contexts, slots and suspensions live in the shared script, so a test can prepare
 * them and look at the outcome there. The script's mutex guards that state and is released before
 * events are pushed, while g_mutex guards only the choice of script.
 */
#include "kernel/debug_script.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "kernel/service_call.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<DebugScript> g_script;

class ScriptTarget : public DebugTarget {
public:
    explicit ScriptTarget(std::shared_ptr<DebugScript> script) : m_script(std::move(script)) {}

    // Runs after construction because AddThreadId stores weak_from_this, which is empty until a
    // shared_ptr owns the object. Ids come from both the events and the contexts, and the set
    // registers each once. 0 is left out because AddThreadId(0) would hand out a fresh id.
    void Start()
    {
        std::set<uint32_t> ids;
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            for (auto& batch : m_script->batches)
                for (auto& event : batch)
                    ids.insert(event.thread);
            for (auto& [id, context] : m_script->contexts)
                ids.insert(id);
        }
        for (uint32_t id : ids)
            if (id != 0)
                AddThreadId(id);
        QueueBatch();
    }

    // Works only while the last batch queued contained a stop. The step request is the trap flag,
    // bit 8 of EFLAGS and so bit 0 of its second byte: 0x302 records a step and leaves 0x202.
    // Suspensions last for one resume, hence the clear.
    bool Resume(uint32_t thread) override
    {
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            if (m_script->ended || !m_stopped)
                return HostFailure(EBUSY);
            std::vector<uint8_t>& context = Context(thread);
            bool step = (context[ContextField::Eflags + 1] & 0x01) != 0;
            context[ContextField::Eflags + 1] &= static_cast<uint8_t>(~0x01);
            m_script->resumes.push_back({thread, step});
            m_script->suspended.clear();
        }
        // QueueBatch locks the script's mutex itself and that mutex is not recursive, so the block
        // above has to end first.
        QueueBatch();
        return true;
    }

    // Stops at the first byte the script lacks and still returns true, so a short read shows only
    // in done: with 3 of 8 bytes present, done is 3.
    bool ReadMemory(uint32_t, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                    uint32_t& done) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (done = 0; done < count; ++done) {
            auto found = m_script->memory.find(DebugScript::Key(selector, offset + done));
            if (found == m_script->memory.end())
                break;
            bytes[done] = found->second;
        }
        return true;
    }

    // Changes bytes that exist and adds none. With readOnly set the loop ends at once, leaving
    // done at 0 and the result true.
    bool WriteMemory(uint32_t, uint32_t selector, uint32_t offset, const void* data, uint32_t count,
                     uint32_t& done) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (done = 0; done < count && !m_script->readOnly; ++done) {
            auto found = m_script->memory.find(DebugScript::Key(selector, offset + done));
            if (found == m_script->memory.end())
                break;
            found->second = bytes[done];
        }
        return true;
    }

    bool GetContext(uint32_t thread, uint8_t* record) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        auto found = m_script->contexts.find(thread);
        if (found == m_script->contexts.end())
            return HostFailure(ESRCH);
        std::memcpy(record, found->second.data(), kThreadContextSize);
        return true;
    }

    bool SetContext(uint32_t thread, const uint8_t* record) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        auto found = m_script->contexts.find(thread);
        if (found == m_script->contexts.end())
            return HostFailure(ESRCH);
        std::memcpy(found->second.data(), record, kThreadContextSize);
        return true;
    }

    bool SetSlot(uint32_t thread, uint32_t slot, const DebugSlot& wanted) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        // The key leaves 8 bits for the slot: thread 3, slot 2 is 0x302.
        m_script->slots[thread << 8 | slot] = wanted;
        m_script->slotChanges.emplace_back(thread << 8 | slot, wanted);
        return true;
    }

    bool Suspend(uint32_t thread) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->suspended.push_back(thread);
        return true;
    }

    // Resume fails with EBUSY from here on, while events already queued stay readable.
    void End() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->ended = true;
    }

    void ListThreads(std::vector<DebugThreadInfo>& threads) override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        for (auto& [id, name] : m_script->threadNames) {
            DebugThreadInfo info;
            info.id = id;
            info.name = name;
            info.state = "Debug";
            threads.push_back(info);
        }
    }

private:
    // Creates the context of a thread that has none. New bytes are zero, and the resize keeps the
    // field offsets in range. The caller must hold the script's mutex.
    std::vector<uint8_t>& Context(uint32_t thread)
    {
        std::vector<uint8_t>& context = m_script->contexts[thread];
        context.resize(kThreadContextSize);
        return context;
    }

    // Queues the next batch; the debuggee is stopped once a stop was queued.
    void QueueBatch()
    {
        std::vector<DebugScriptEvent> batch;
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            // Past the last batch nothing is queued and the debuggee counts as running, so the
            // next Resume fails with EBUSY.
            if (m_next >= m_script->batches.size()) {
                m_stopped = false;
                return;
            }
            // Copied so that the events can be pushed after the lock is released. m_stopped and
            // the registers are settled before that, so whoever reads the stop event can read the
            // context or resume at once.
            batch = m_script->batches[m_next++];
            m_stopped = false;
            for (auto& event : batch) {
                bool stop = event.code == DebugEvent::Exception || event.code == DebugEvent::Trace;
                m_stopped = m_stopped || stop;
                // eip alone decides whether both fields are written.
                if (stop && event.eip != 0) {
                    std::vector<uint8_t>& context = Context(event.thread);
                    std::memcpy(&context[ContextField::Eip], &event.eip, 4);
                    std::memcpy(&context[ContextField::Cs], &event.cs, 2);
                }
            }
        }
        for (auto& event : batch)
            PushEvent(event.code, event.thread, event.record.data(), event.record.size());
    }

    std::shared_ptr<DebugScript> m_script;
    size_t m_next = 0;
    bool m_stopped = false;
};

} // namespace

// Both flat selectors use the plain offset as key, so a byte written through one is read back
// through the other. For a non-flat selector 0x50, offset 0x10 becomes 0x5000000010.
uint64_t DebugScript::Key(uint32_t selector, uint32_t offset)
{
    return IsFlatSelector(selector) ? offset : (static_cast<uint64_t>(selector) << 32 | offset);
}

// The entries made here define what can be reached, since ReadMemory and WriteMemory add no bytes.
void DebugScript::SetBytes(uint32_t selector, uint32_t offset, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        memory[Key(selector, offset + static_cast<uint32_t>(i))] = bytes[i];
}

std::vector<uint8_t> DebugScript::GetBytes(uint32_t selector, uint32_t offset, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        auto found = memory.find(Key(selector, offset + i));
        if (found == memory.end())
            break;
        bytes.push_back(found->second);
    }
    return bytes;
}

// Copies the low bytes of value, which come first on little-endian x86: 0x1234 with bytes 2 stores
// 34 12. bytes must not exceed 4, and field plus bytes must stay within kThreadContextSize.
void DebugScript::SetRegister(uint32_t thread, int field, uint32_t value, int bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t>& context = contexts[thread];
    context.resize(kThreadContextSize);
    std::memcpy(&context[field], &value, bytes);
}

uint32_t DebugScript::GetRegister(uint32_t thread, int field, int bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t>& context = contexts[thread];
    context.resize(kThreadContextSize);
    // Zeroed first because a 2-byte read fills only the low half.
    uint32_t value = 0;
    std::memcpy(&value, &context[field], bytes);
    return value;
}

// Selectors are replaced along with the script, so none of the previous ones remain. A debuggee
// already started holds its own reference and goes on with the old script.
void UseDebugScript(std::shared_ptr<DebugScript> script)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ClearDebugSelectors();
    if (script)
        for (auto& [selector, info] : script->selectors)
            SetDebugSelector(selector, info);
    g_script = std::move(script);
}

// Each call gives a target with its own place in the batches, though targets of one script share
// its memory, contexts and records.
std::shared_ptr<DebugTarget> StartScriptedDebuggee(const char*)
{
    std::shared_ptr<DebugScript> script;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        script = g_script;
    }
    if (!script)
        return nullptr;
    auto target = std::make_shared<ScriptTarget>(script);
    target->Start();
    return target;
}
