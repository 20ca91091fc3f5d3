/*
 * Presents threads, modules, programs and processes as numbered slots of one model, filled by a
 * host probe or from a fixture. A caller asks for a count, then for the slots below it, where an
 * empty slot fails without ending the list. Thread slots join two sources: the debuggees' threads
 * and, behind them, the model's. Details of processes and modules go by handle instead, and a host
 * process gets its handle when its entry or its program's process list is asked for.
 */
#include "kernel/system_state.h"

#include "kernel/debug_programs.h"
#include "kernel/debug_target.h"
#include "kernel/little_endian.h"
#include "kernel/service_call.h"
#include "kernel/system_state_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

THardwareArea<TSystemStateModel>& Area()
{
    static auto* area = new THardwareArea<TSystemStateModel>(ProbeHostSystemState, ReadSystemStateFixture);
    return *area;
}

// The model's threads marked suspended; kept while the host lists are read
// again, dropped with the machine.
std::set<uint16_t>& Suspended()
{
    // The initialiser runs once, so the reset is registered once. The inner lambda captures the
    // new set itself, because `suspended` has no value yet while this runs.
    static auto* suspended = [] {
        auto* set = new std::set<uint16_t>;
        RegisterHardwareReset([set] {
            std::lock_guard<std::recursive_mutex> lock(HardwareMutex());
            set->clear();
        });
        return set;
    }();
    return *suspended;
}

// Empty slots are counted as well, since the result bounds the slot numbers a caller walks.
template <class T>
uint32_t SlotCount(const std::vector<T>& slots)
{
    return static_cast<uint32_t>(std::min(slots.size(), kMaxSystemStateSlots));
}

// Calls `use` with slot `index` of a list unless it is empty.
template <class T, class Use>
bool WithSlot(std::vector<T>& slots, uint32_t index, Use&& use)
{
    // A slot past the end and an empty one fail alike, so a caller that walks a list goes by the
    // count and skips failures.
    return index < slots.size() && !slots[index].empty ? use(slots[index]) : NotPresent();
}

// The first slot of a list whose key is `key` (0 is no key).
template <class T, class Key, class Use>
bool WithKey(std::vector<T>& slots, Key T::*member, uint16_t key, Use&& use)
{
    // A host process without a handle yet holds 0, which a search for 0 would otherwise match.
    if (key == 0)
        return NotPresent();
    for (auto& slot : slots)
        if (!slot.empty && slot.*member == key)
            return use(slot);
    return NotPresent();
}

// `count` tells how many were copied, not how many there are: 5 handles with room for 3 give 3. A
// null array gives 0 and still succeeds.
bool CopyHandles(const std::vector<uint16_t>& from, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = handles ? static_cast<uint32_t>(std::min<size_t>(from.size(), capacity)) : 0;
    std::copy_n(from.begin(), count, handles);
    return true;
}

// A host process's handle, made on first use.
uint16_t HandleOf(TProcessSlot& process)
{
    // The slot keeps the handle, so later calls return the same one; while it is 0, each call
    // tries again. A process without a pid keeps the handle it came with.
    if (process.handle == 0 && process.pid != 0)
        process.handle = HostProcessHandle(process.pid, process.name);
    return process.handle;
}

// The process handles of a program: a fixture's as listed, a host program's
// made on first use.
std::vector<uint16_t> ProgramProcesses(TSystemStateModel& model, const TProgramSlot& program)
{
    std::vector<uint16_t> handles = program.processes;
    // These are positions in model.processes, so the two lists must belong to the same reading of
    // the host. A process that gets no handle is left out.
    for (size_t index : program.hostProcesses)
        if (uint16_t handle = HandleOf(model.processes[index]))
            handles.push_back(handle);
    return handles;
}

// The model's threads; on the host read again when a count made them stale.
std::vector<TThreadSlot>& ModelThreads(TSystemStateModel& model)
{
    // GetThreadSlotCount() sets this mark on the host. The first look at a model thread then reads
    // the list, and later looks reuse it instead of reading it for every slot.
    if (model.threadsStale) {
        model.threadsStale = false;
        ProbeHostThreads(CurrentHardware(), model.threads);
    }
    return model.threads;
}

// One thread as both records show it.
struct TThreadView {
    uint16_t id = 0;
    std::string name, state, wait;
    uint64_t runTime = 0; // hours and 2^-32 fraction
    uint16_t selector = 0;
    uint64_t offset = 0;
    std::vector<TThreadFrame> frames;
};

// Slot `slot` of the thread list, for a record at `record`: the debuggees'
// threads first, then the model's. False (with the reason) for no record, an
// empty slot or one past the end.
bool ViewThread(uint32_t slot, const void* record, TThreadView& view)
{
    if (!record)
        return HostFailure(EINVAL);
    std::vector<DebugThreadInfo> debuggees = AllThreads();
    // With 3 debuggee threads, slot 5 is slot 2 of the model. Smaller slots return from this
    // branch, so the subtraction further down cannot go below 0.
    if (slot < debuggees.size()) {
        auto targets = AllDebugTargets(); // kept alive while the details are read
        DebugThreadInfo& info = debuggees[slot];
        info.target->AddThreadDetails(info);
        view.id = static_cast<uint16_t>(info.id);
        view.name = info.name;
        view.state = info.state;
        view.runTime = info.runTime;
        view.selector = info.cs;
        view.offset = info.eip;
        // `wait` and `frames` stay empty for a debuggee's thread, so its records show no wait text
        // and 0 frames.
        return true;
    }
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(ModelThreads(model), static_cast<uint32_t>(slot - debuggees.size()), [&](TThreadSlot& thread) {
            view.id = thread.id;
            view.name = thread.name;
            // The mark replaces the state in the view and leaves the model's own text as it was.
            bool suspended = Suspended().count(thread.id) != 0;
            view.state = suspended ? "Suspended" : thread.state;
            view.wait = thread.wait;
            // Hours go in the high half and the fraction of an hour in the low one: 1.5 hours is
            // 0x180000000, which the record fillers split again.
            view.runTime = static_cast<uint64_t>(thread.hours) << 32 | thread.fraction;
            view.selector = thread.selector;
            view.offset = thread.offset;
            view.frames = thread.frames;
            return true;
        });
    });
}

// A text field: as many bytes as fit, the rest filled with `fill`.
void PutText(uint8_t* record, size_t offset, size_t size, const std::string& text, char fill = 0)
{
    // The fill goes first and the text over it: "idle" in 20 bytes is followed by 16 fill bytes.
    // Text as long as the field or longer is cut to its size and has no terminator.
    std::memset(record + offset, fill, size);
    std::memcpy(record + offset, text.data(), std::min(size, text.size()));
}

// `record` must have kThreadRecordSize bytes. Clearing them first leaves unused frames and gaps
// between fields at 0.
void FillStateRecord(const TThreadView& view, uint8_t* record)
{
    std::memset(record, 0, kThreadRecordSize);
    WriteLe16(record + kThreadIdOffset, view.id);
    PutText(record, kThreadNameOffset, kThreadNameSize, view.name);
    WriteLe32(record + kThreadHoursOffset, static_cast<uint32_t>(view.runTime >> 32));
    WriteLe32(record + kThreadFractionOffset, static_cast<uint32_t>(view.runTime));
    PutText(record, kThreadStateOffset, kThreadTextSize, view.state);
    PutText(record, kThreadWaitOffset, kThreadTextSize, view.wait);
    WriteLe64(record + kThreadCodeOffset, view.offset);
    WriteLe16(record + kThreadSelectorOffset, view.selector);
    // The count written is the cut one, so a reader finds as many frames as the record announces.
    size_t frames = std::min(view.frames.size(), kMaxThreadFrames);
    WriteLe16(record + kThreadFrameCountOffset, static_cast<uint32_t>(frames));
    for (size_t i = 0; i < frames; ++i) {
        WriteLe64(record + kThreadFramesOffset + i * kThreadFrameSize, view.frames[i].offset);
        WriteLe16(record + kThreadFramesOffset + i * kThreadFrameSize + 8, view.frames[i].selector);
    }
}

// Lays the same view out differently: the name is padded with spaces, the state with zeros, and
// the code offset keeps its low 32 bits.
void FillInfoRecord(const TThreadView& view, uint8_t* record)
{
    std::memset(record, 0, kThreadInfoSize);
    WriteLe16(record + ThreadInfoField::Id, view.id);
    PutText(record, ThreadInfoField::Name, 20, view.name, ' ');
    WriteLe32(record + ThreadInfoField::RunHours, static_cast<uint32_t>(view.runTime >> 32));
    WriteLe32(record + ThreadInfoField::RunFraction, static_cast<uint32_t>(view.runTime));
    PutText(record, ThreadInfoField::State, 31, view.state);
    WriteLe32(record + ThreadInfoField::Eip, static_cast<uint32_t>(view.offset));
    WriteLe16(record + ThreadInfoField::Cs, view.selector);
}

// A debuggee's thread is held stopped by its debuggee; any other one is
// marked in the model.
bool Suspend(uint32_t thread, bool force)
{
    // Debuggees are asked first, so an id known to both sides stops the debuggee's thread and
    // leaves the model unmarked.
    if (auto target = FindThreadTarget(thread))
        return target->Suspend(thread);
    return Area().With([&](TSystemStateModel& model) {
        for (auto& slot : ModelThreads(model))
            if (!slot.empty && slot.id == thread) {
                // Ids form a set, so suspending a thread twice succeeds and changes nothing more.
                // The 32-bit argument is compared uncut, so a number above 65535 matches no slot.
                Suspended().insert(slot.id);
                // This changes the slot itself, unlike the mark, so it lasts until the list is
                // read again.
                if (force)
                    slot.wait.clear();
                return true;
            }
        return HostFailure(ESRCH);
    });
}

} // namespace

bool GetThreadSlotCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetThreadSlotCount))
        return false;
    uint32_t debuggees = static_cast<uint32_t>(AllThreads().size());
    count = debuggees + Area().With([](TSystemStateModel& model) {
        THardwareSource source = CurrentHardware();
        if (source.kind != HardwareKind::Host)
            return SlotCount(model.threads);
        // The debugger counts at every stop: the host's threads are only
        // listed here, and read when one of them is looked at.
        model.threadsStale = true;
        // The cast gives both returns of the lambda one type, which its deduced return type
        // requires.
        return static_cast<uint32_t>(std::min(CountHostThreads(source), kMaxSystemStateSlots));
    });
    return true;
}

bool GetThreadState(uint32_t slot, void* record, uint32_t size)
{
    if (ServiceFails(Gate::GetThreadState))
        return false;
    TThreadView view;
    if (!ViewThread(slot, record, view))
        return false;
    // Built whole and then cut, so a caller with a shorter record gets the first `size` bytes;
    // with a longer one, the bytes past the record stay as they were.
    uint8_t full[kThreadRecordSize];
    FillStateRecord(view, full);
    std::memcpy(record, full, std::min<size_t>(size, kThreadRecordSize));
    return true;
}

// Takes no size, so `record` must have room for kThreadInfoSize bytes.
bool GetThreadInfo(uint32_t slot, void* record)
{
    if (ServiceFails(Gate::GetThreadInfo))
        return false;
    TThreadView view;
    if (!ViewThread(slot, record, view))
        return false;
    FillInfoRecord(view, static_cast<uint8_t*>(record));
    return true;
}

bool SuspendThread(uint32_t thread)
{
    if (ServiceFails(Gate::SuspendThread))
        return false;
    return Suspend(thread, false);
}

bool ForceSuspendThread(uint32_t thread)
{
    if (ServiceFails(Gate::ForceSuspendThread))
        return false;
    return Suspend(thread, true);
}

bool GetModuleCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetModuleCount))
        return false;
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.modules); });
    return true;
}

bool GetModuleEntry(uint32_t slot, char* name, uint32_t size, uint16_t& module)
{
    module = 0;
    if (ServiceFails(Gate::GetModuleEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.modules, slot, [&](TModuleSlot& m) {
            // Set before the name is copied, so the caller has the handle whatever CopyToBuffer()
            // returns.
            module = m.handle;
            return CopyToBuffer(m.name, name, size);
        });
    });
}

// Handle 0 fails like an unknown one, and `selector` is written on success alone.
bool GetModuleSelector(uint16_t module, uint16_t& selector)
{
    if (ServiceFails(Gate::GetModuleSelector))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](TModuleSlot& m) {
            selector = m.selector;
            return true;
        });
    });
}

bool GetModuleBase(uint16_t module, uint64_t& base)
{
    if (ServiceFails(Gate::GetModuleBase))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](TModuleSlot& m) {
            base = m.base;
            return true;
        });
    });
}

bool GetModuleSize(uint16_t module, uint64_t& size)
{
    if (ServiceFails(Gate::GetModuleSize))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](TModuleSlot& m) {
            size = m.size;
            return true;
        });
    });
}

bool GetProgramCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramCount))
        return false;
    // Comes before the count, so that the count is taken from the model after the refresh. The
    // module and process counts do not refresh, so a caller that wants current lists counts the
    // programs first.
    Area().RefreshHost();
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.programs); });
    return true;
}

bool GetProgramEntry(uint32_t slot, char* name, uint32_t size, uint16_t& program)
{
    program = 0;
    if (ServiceFails(Gate::GetProgramEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.programs, slot, [&](TProgramSlot& p) {
            program = p.id;
            return CopyToBuffer(p.name, name, size);
        });
    });
}

bool GetProgramModules(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramModules))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.programs, slot,
                        [&](TProgramSlot& p) { return CopyHandles(p.modules, handles, capacity, count); });
    });
}

bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramProcesses))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        // Handles are made for all of the program's host processes before the list is cut, even
        // for those beyond `capacity`.
        return WithSlot(model.programs, slot, [&](TProgramSlot& p) {
            return CopyHandles(ProgramProcesses(model, p), handles, capacity, count);
        });
    });
}

bool GetProcessCount(uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProcessCount))
        return false;
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.processes); });
    return true;
}

bool GetProcessEntry(uint32_t slot, char* name, uint32_t size, uint16_t& process)
{
    process = 0;
    if (ServiceFails(Gate::GetProcessEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.processes, slot, [&](TProcessSlot& p) {
            // Asking for the entry gives a host process its handle, which the queries by handle
            // below need to find it. Without one the call fails before the name is touched.
            process = HandleOf(p);
            return process != 0 ? CopyToBuffer(p.name, name, size) : HostFailure(EMFILE);
        });
    });
}

bool GetProcessModules(uint16_t process, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProcessModules))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.processes, &TProcessSlot::handle, process, [&](TProcessSlot& p) {
            // A process holds each module as a handle with an info word; the handles go out here,
            // the word through GetProcessModuleInfo().
            std::vector<uint16_t> modules;
            for (const auto& module : p.modules)
                modules.push_back(module.handle);
            return CopyHandles(modules, handles, capacity, count);
        });
    });
}

bool GetProcessThreads(uint16_t process, uint16_t* threads, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProcessThreads))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.processes, &TProcessSlot::handle, process, [&](TProcessSlot& p) {
            std::vector<uint16_t> ids = p.threads;
            // A host process has threads to show once it is debugged.
            if (auto target = p.pid != 0 ? FindDebugTarget(p.handle) : nullptr) {
                // Asked of the debuggee at each call and added to a copy, so the slot's own list
                // does not grow.
                std::vector<DebugThreadInfo> listed;
                target->ListThreads(listed);
                for (const auto& thread : listed)
                    ids.push_back(static_cast<uint16_t>(thread.id));
            }
            return CopyHandles(ids, threads, capacity, count);
        });
    });
}

bool GetProcessModuleInfo(uint16_t process, uint16_t module, uint16_t& info)
{
    if (ServiceFails(Gate::GetProcessModuleInfo))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.processes, &TProcessSlot::handle, process, [&](TProcessSlot& p) {
            // The first entry with this handle answers. A module the process does not hold fails
            // through NotPresent(), just as an unknown process does.
            for (const auto& held : p.modules)
                if (held.handle == module) {
                    info = held.info;
                    return true;
                }
            return NotPresent();
        });
    });
}
