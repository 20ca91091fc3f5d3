/*
 * Carries the debug services over to debug targets, which are found by process handle or by thread
 * id. A service on a debuggee first passes its gate, then finds the target and lets it do the
 * work. Events are read and dropped by separate calls, so a debugger can take the code and the
 * record before it clears the event. Selector and module queries use lookups of their own and need
 * no debuggee.
 */
#include "kernel/debug.h"

#include <cerrno>
#include <cstring>

#include "kernel/debug_ptrace.h"
#include "kernel/debug_script.h"
#include "kernel/debug_target.h"
#include "kernel/service_call.h"

namespace {

// Runs `call` on the target of a thread id; fails (ESRCH) for an unknown id.
template <class Call>
bool OnThread(uint32_t thread, Call call)
{
    auto target = FindThreadTarget(thread);
    if (!target)
        return HostFailure(ESRCH);
    return call(*target);
}

bool CheckSlot(uint32_t slot) { return slot < 4; }

// Tests only whether the selector exists; the details found are dropped.
bool KnownSelector(uint32_t selector)
{
    DebugSelector info;
    return FindDebugSelector(selector, info);
}

} // namespace

uint16_t SpawnProgramForDebug(const char* path, const char* arguments, const char* startDirectory)
{
    // The scripted debuggee is tried first; a real program is spawned only when there is none for
    // this path.
    std::shared_ptr<DebugTarget> target = StartScriptedDebuggee(path);
    if (!target)
        target = SpawnTracedProgram(path, arguments, startDirectory);
    if (!target)
        return 0;
    // Without a handle nobody could reach the new debuggee again, so it is ended here.
    uint16_t handle = AddDebugTarget(target);
    if (handle == 0)
        target->End();
    return handle;
}

// Gives back the caller's own handle, as attaching makes no new one.
uint16_t AttachProcessForDebug(uint16_t process)
{
    return AttachDebugProcess(process, 0) ? process : 0;
}

// The second parameter has no effect.
bool AttachDebugProcess(uint16_t process, uint16_t)
{
    if (ServiceFails(Gate::AttachDebugProcess))
        return false;
    std::shared_ptr<DebugTarget> target;
    return LookupDebugTarget(process, target) && target->Attach();
}

bool AddDebugToWait(uint16_t wait, uint16_t process, uintptr_t id)
{
    if (ServiceFails(Gate::AddDebugToWait))
        return false;
    std::shared_ptr<DebugTarget> target;
    return LookupDebugTarget(process, target) && JoinWait(wait, id, target);
}

// Leaves the event queued, so repeated calls give the same one until ClearDebugEvent. An empty
// queue fails with EAGAIN, after both outputs were set to 0.
bool GetDebugEvent(uint16_t process, uint32_t& code, uint32_t& thread)
{
    code = thread = 0;
    if (ServiceFails(Gate::GetDebugEvent))
        return false;
    std::shared_ptr<DebugTarget> target;
    return LookupDebugTarget(process, target) && (target->PeekEvent(code, thread) || HostFailure(EAGAIN));
}

// Belongs before ClearDebugEvent, which would move the queue on to the next event. With nothing
// queued it fails with EAGAIN.
bool GetDebugEventData(uint16_t process, void* buffer)
{
    if (ServiceFails(Gate::GetDebugEventData))
        return false;
    std::shared_ptr<DebugTarget> target;
    return LookupDebugTarget(process, target) && (target->PeekEventData(buffer) || HostFailure(EAGAIN));
}

bool ClearDebugEvent(uint16_t process)
{
    if (ServiceFails(Gate::ClearDebugEvent))
        return false;
    std::shared_ptr<DebugTarget> target;
    return LookupDebugTarget(process, target) && (target->PopEvent() || HostFailure(EAGAIN));
}

bool ContinueDebugThread(uint32_t thread, uint16_t process)
{
    if (ServiceFails(Gate::ContinueDebugThread))
        return false;
    std::shared_ptr<DebugTarget> target;
    if (!LookupDebugTarget(process, target))
        return false;
    // The thread must belong to the debuggee of the given handle; an unknown thread or one of
    // another debuggee fails with ESRCH, and nothing is resumed.
    if (FindThreadTarget(thread) != target)
        return HostFailure(ESRCH);
    return target->Resume(thread);
}

// Finds the debuggee by the thread alone, so unlike ContinueDebugThread it has no process handle
// to compare with.
bool GoDebugThread(uint32_t thread)
{
    if (ServiceFails(Gate::GoDebugThread))
        return false;
    return OnThread(thread, [&](DebugTarget& target) { return target.Resume(thread); });
}

bool TraceDebugThread(uint32_t thread)
{
    if (ServiceFails(Gate::TraceDebugThread))
        return false;
    return OnThread(thread, [&](DebugTarget& target) {
        // The whole context is read, changed in one bit and written back before the resume, since
        // the flag must be in place when the thread runs on. If reading or writing fails, the
        // thread is not resumed.
        uint8_t context[kThreadContextSize];
        if (!target.GetContext(thread, context))
            return false;
        // The flags are stored low byte first, so bit 8 is bit 0 of the second byte: 0x246 becomes
        // 0x346.
        context[ContextField::Eflags + 1] |= 0x01; // the trap flag, 0x100
        return target.SetContext(thread, context) && target.Resume(thread);
    });
}

// Asks no target: unless the gate fails the call, it succeeds with thread 0.
bool GetDebugThread(uint32_t& thread)
{
    thread = 0;
    return !ServiceFails(Gate::GetDebugThread);
}

bool SelectNextDebugThread()
{
    return !ServiceFails(Gate::SelectNextDebugThread);
}

// The target gets `done` by reference, so a count it sets reaches the caller even when the read
// fails. Before that `done` is 0, also for an unknown thread.
bool ReadDebugMemory(uint32_t thread, uint32_t selector, uint32_t offset, void* buffer, uint32_t count,
                     uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadDebugMemory))
        return false;
    return OnThread(thread, [&](DebugTarget& target) {
        return target.ReadMemory(thread, selector, offset, buffer, count, done);
    });
}

bool WriteDebugMemory(uint32_t thread, uint32_t selector, uint32_t offset, const void* data, uint32_t count,
                      uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::WriteDebugMemory))
        return false;
    return OnThread(thread, [&](DebugTarget& target) {
        return target.WriteMemory(thread, selector, offset, data, count, done);
    });
}

bool GetThreadContext(uint32_t thread, void* record)
{
    if (ServiceFails(Gate::GetThreadContext))
        return false;
    return OnThread(thread, [&](DebugTarget& target) {
        return target.GetContext(thread, static_cast<uint8_t*>(record));
    });
}

bool SetThreadContext(uint32_t thread, const void* record)
{
    if (ServiceFails(Gate::SetThreadContext))
        return false;
    return OnThread(thread, [&](DebugTarget& target) {
        return target.SetContext(thread, static_cast<const uint8_t*>(record));
    });
}

bool SetHardwareBreak(uint32_t thread, uint32_t slot, uint32_t selector, uint32_t offset)
{
    if (ServiceFails(Gate::SetHardwareBreak))
        return false;
    // Checked before the thread is looked up, so a bad slot or selector gives EINVAL even when the
    // thread is unknown.
    if (!CheckSlot(slot) || !KnownSelector(selector))
        return HostFailure(EINVAL);
    return OnThread(thread, [&](DebugTarget& target) {
        return target.SetSlot(thread, slot, DebugSlot{true, false, offset, 1});
    });
}

bool SetHardwareWatch(uint32_t thread, uint32_t slot, uint32_t selector, uint32_t offset, uint32_t size)
{
    if (ServiceFails(Gate::SetHardwareWatch))
        return false;
    bool sizeOk = size == 1 || size == 2 || size == 4 || size == 8;
    // The size test must come before the remainder, which would divide by zero for size 0. Offset
    // 0x1002 passes with size 2 but fails with size 4, where the remainder is 2.
    if (!CheckSlot(slot) || !KnownSelector(selector) || !sizeOk || offset % size != 0)
        return HostFailure(EINVAL);
    return OnThread(thread, [&](DebugTarget& target) {
        return target.SetSlot(thread, slot, DebugSlot{true, true, offset, size});
    });
}

// Overwrites the slot with a default DebugSlot. No selector is needed, and breaks and watches are
// cleared alike.
bool ClearHardwareBreak(uint32_t thread, uint32_t slot)
{
    if (ServiceFails(Gate::ClearHardwareBreak))
        return false;
    if (!CheckSlot(slot))
        return HostFailure(EINVAL);
    return OnThread(thread, [&](DebugTarget& target) { return target.SetSlot(thread, slot, DebugSlot()); });
}

bool GetSelectorInfo(uint32_t selector, uint32_t& operandSize, uint32_t& limit)
{
    operandSize = limit = 0;
    if (ServiceFails(Gate::GetSelectorInfo))
        return false;
    DebugSelector info;
    if (!FindDebugSelector(selector, info))
        return HostFailure(EINVAL);
    operandSize = info.operandSize;
    limit = info.limit;
    return true;
}

bool GetDeviceSegmentInfo(uint32_t selector, char* name, uint32_t& codeSize, uint32_t& dataSelector,
                          uint32_t& dataSize)
{
    codeSize = dataSelector = dataSize = 0;
    if (ServiceFails(Gate::GetDeviceSegmentInfo))
        return false;
    DebugSelector info;
    // A selector that exists but is not a device's fails like an unknown one, and the name buffer
    // is then left untouched.
    if (!FindDebugSelector(selector, info) || !info.device)
        return HostFailure(EINVAL);
    // strncpy adds no terminator when the name has 255 characters or more, so the last byte is set
    // by hand. For shorter names it fills up with zeros, so the buffer needs all 256 bytes.
    std::strncpy(name, info.name.c_str(), 255);
    name[255] = '\0';
    codeSize = info.codeSize;
    dataSelector = info.dataSelector;
    dataSize = info.dataSize;
    return true;
}

bool EndDebugProcess(uint16_t process)
{
    if (ServiceFails(Gate::EndDebugProcess))
        return false;
    std::shared_ptr<DebugTarget> target;
    if (!LookupDebugTarget(process, target))
        return false;
    // Taken off the list first, so the handle should no longer lead to a target that is ending;
    // the local shared pointer keeps the object alive for End.
    RemoveDebugTarget(process);
    target->End();
    return true;
}

bool GetModuleName(uint32_t module, char* buffer, uint32_t size, uint32_t& length)
{
    length = 0;
    if (ServiceFails(Gate::GetModuleName))
        return false;
    std::string name;
    // Size 0 has no room for the terminator, and size - 1 below would wrap to 0xFFFFFFFF.
    if (size == 0 || !GetModuleNameText(module, name))
        return HostFailure(ENOENT);
    // A name of 10 characters in a buffer of 8 is cut to 7 plus the terminator, and `length` is 7.
    length = static_cast<uint32_t>(name.size() < size - 1 ? name.size() : size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return true;
}

std::vector<DebugThreadInfo> AllThreads()
{
    std::vector<DebugThreadInfo> threads;
    for (auto& target : AllDebugTargets()) {
        // ListThreads is given the shared list, so the entries from `first` on are this target's.
        // If the first target adds two threads, the second's start at index 2.
        size_t first = threads.size();
        target->ListThreads(threads);
        // The pointer set here does not own the target, so an entry must not be used after its
        // target is gone.
        for (size_t i = first; i < threads.size(); ++i)
            threads[i].target = target.get();
    }
    return threads;
}

