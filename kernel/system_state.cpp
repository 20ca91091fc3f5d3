#include "kernel/system_state.h"

#include "kernel/little_endian.h"
#include "kernel/service_call.h"
#include "kernel/system_state_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

constexpr size_t kMaxSlots = 4096;

void ReadSlotFlag(TFixtureRecord& record, bool& empty)
{
    if (record.Find("empty"))
        record.Flag("empty", empty);
}

uint16_t ReadHandle(TFixtureRecord& record, const char* key)
{
    int64_t value = 0;
    record.Number(key, value, 0, 0xFFFF);
    return static_cast<uint16_t>(value);
}

// The handles of every field `key`, at most kMaxSlots.
std::vector<uint16_t> ReadHandles(TFixtureRecord& record, const char* key)
{
    std::vector<uint16_t> handles;
    for (const auto* field : record.FindAll(key)) {
        int64_t value = 0;
        if (record.ParseNumbers(*field, &value, 1, 0, 0xFFFF) && handles.size() < kMaxSlots)
            handles.push_back(static_cast<uint16_t>(value));
    }
    return handles;
}

void ReadThread(TFixtureRecord& record, TSystemStateModel& model)
{
    TThreadSlot thread;
    int64_t pair[2] = {0, 0};
    ReadSlotFlag(record, thread.empty);
    thread.id = ReadHandle(record, "id");
    record.Text("name", thread.name);
    record.Text("state", thread.state);
    record.Text("wait", thread.wait);
    if (record.Numbers("runtime", pair, 2, 0, 0xFFFFFFFF)) {
        thread.hours = static_cast<uint32_t>(pair[0]);
        thread.fraction = static_cast<uint32_t>(pair[1]);
    }
    const TFixtureField* code = record.Find("code");
    if (code && record.ParseNumbers(*code, pair, 2, 0, INT64_MAX) && pair[0] <= 0xFFFF) {
        thread.selector = static_cast<uint16_t>(pair[0]);
        thread.offset = static_cast<uint64_t>(pair[1]);
    }
    for (const auto* frame : record.FindAll("frame"))
        if (record.ParseNumbers(*frame, pair, 2, 0, INT64_MAX) && pair[0] <= 0xFFFF
            && thread.frames.size() < kMaxThreadFrames)
            thread.frames.push_back({static_cast<uint16_t>(pair[0]), static_cast<uint64_t>(pair[1])});
    model.threads.push_back(std::move(thread));
}

void ReadModule(TFixtureRecord& record, TSystemStateModel& model)
{
    TModuleSlot module;
    int64_t value = 0;
    ReadSlotFlag(record, module.empty);
    module.handle = ReadHandle(record, "handle");
    record.Text("name", module.name);
    module.selector = ReadHandle(record, "selector");
    if (record.Number("base", value, 0, INT64_MAX))
        module.base = static_cast<uint64_t>(value);
    if (record.Number("size", value, 0, INT64_MAX))
        module.size = static_cast<uint64_t>(value);
    model.modules.push_back(std::move(module));
}

void ReadProgram(TFixtureRecord& record, TSystemStateModel& model)
{
    TProgramSlot program;
    ReadSlotFlag(record, program.empty);
    program.id = ReadHandle(record, "id");
    record.Text("name", program.name);
    program.modules = ReadHandles(record, "module");
    program.processes = ReadHandles(record, "process");
    model.programs.push_back(std::move(program));
}

// "module = HANDLE [INFO]".
void ReadProcess(TFixtureRecord& record, TSystemStateModel& model)
{
    TProcessSlot process;
    ReadSlotFlag(record, process.empty);
    process.handle = ReadHandle(record, "handle");
    record.Text("name", process.name);
    for (const auto* field : record.FindAll("module")) {
        int64_t values[2] = {0, 0};
        std::string rest;
        if (!record.ParseNumbers(*field, values, 1, 0, 0xFFFF, &rest))
            continue;
        TFixtureField info{field->key, rest, field->line};
        if (!rest.empty() && !record.ParseNumbers(info, values + 1, 1, 0, 0xFFFF))
            continue;
        if (process.modules.size() < kMaxSlots)
            process.modules.push_back({static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1])});
    }
    process.threads = ReadHandles(record, "thread");
    model.processes.push_back(std::move(process));
}

void ReadFixture(const THardwareSource& source, TSystemStateModel& model)
{
    static const std::pair<const char*, void (*)(TFixtureRecord&, TSystemStateModel&)> kKinds[] = {
        {"thread", ReadThread}, {"module", ReadModule}, {"program", ReadProgram}, {"process", ReadProcess}};
    for (const auto& [kind, read] : kKinds) {
        size_t count = 0;
        for (const auto* section : source.Sections(kind)) {
            TFixtureRecord record(*source.fixture, *section);
            if (++count <= kMaxSlots)
                read(record, model);
            record.Finish();
        }
    }
}

THardwareArea<TSystemStateModel>& Area()
{
    static auto* area = new THardwareArea<TSystemStateModel>(ProbeHostSystemState, ReadFixture);
    return *area;
}

// The threads suspended in the model; kept while the host lists are read
// again, dropped with the machine.
std::set<uint16_t>& Suspended()
{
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

template <class T>
uint32_t SlotCount(const std::vector<T>& slots)
{
    return static_cast<uint32_t>(std::min(slots.size(), kMaxSlots));
}

// Calls `use` with slot `index` of a list unless it is empty.
template <class T, class Use>
bool WithSlot(const std::vector<T>& slots, uint32_t index, Use&& use)
{
    return index < slots.size() && !slots[index].empty ? use(slots[index]) : NotPresent();
}

// The first slot of a list whose key is `key`.
template <class T, class Key, class Use>
bool WithKey(const std::vector<T>& slots, Key T::*member, uint16_t key, Use&& use)
{
    for (const auto& slot : slots)
        if (!slot.empty && slot.*member == key)
            return use(slot);
    return NotPresent();
}

bool CopyHandles(const std::vector<uint16_t>& from, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = handles ? static_cast<uint32_t>(std::min<size_t>(from.size(), capacity)) : 0;
    std::copy_n(from.begin(), count, handles);
    return true;
}

// A text field of the record: as many bytes as fit, without a terminator
// when it fills the field.
void PutText(uint8_t* record, size_t offset, size_t size, const std::string& text)
{
    std::memcpy(record + offset, text.data(), std::min(size, text.size()));
}

void FillRecord(const TThreadSlot& thread, bool suspended, uint8_t* record)
{
    std::memset(record, 0, kThreadRecordSize);
    WriteLe16(record + kThreadIdOffset, thread.id);
    PutText(record, kThreadNameOffset, kThreadNameSize, thread.name);
    WriteLe32(record + kThreadHoursOffset, thread.hours);
    WriteLe32(record + kThreadFractionOffset, thread.fraction);
    PutText(record, kThreadStateOffset, kThreadTextSize, suspended ? "Suspended" : thread.state);
    PutText(record, kThreadWaitOffset, kThreadTextSize, thread.wait);
    WriteLe64(record + kThreadCodeOffset, thread.offset);
    WriteLe16(record + kThreadSelectorOffset, thread.selector);
    size_t frames = std::min(thread.frames.size(), kMaxThreadFrames);
    WriteLe16(record + kThreadFrameCountOffset, static_cast<uint16_t>(frames));
    for (size_t i = 0; i < frames; ++i) {
        WriteLe64(record + kThreadFramesOffset + i * kThreadFrameSize, thread.frames[i].offset);
        WriteLe16(record + kThreadFramesOffset + i * kThreadFrameSize + 8, thread.frames[i].selector);
    }
}

bool Suspend(uint16_t id, bool force)
{
    return Area().With([&](TSystemStateModel& model) {
        for (auto& thread : model.threads)
            if (!thread.empty && thread.id == id) {
                Suspended().insert(id);
                if (force)
                    thread.wait.clear();
                return true;
            }
        return HostFailure(ESRCH);
    });
}

} // namespace

bool GetThreadSlotCount(uint16_t& count)
{
    if (ServiceFails(Gate::GetThreadSlotCount))
        return false;
    Area().RefreshHost();
    count = static_cast<uint16_t>(Area().With([](TSystemStateModel& model) { return SlotCount(model.threads); }));
    return true;
}

bool GetThreadState(uint16_t slot, void* record, uint32_t size)
{
    if (ServiceFails(Gate::GetThreadState))
        return false;
    if (!record)
        return HostFailure(EINVAL);
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.threads, slot, [&](const TThreadSlot& thread) {
            uint8_t full[kThreadRecordSize];
            FillRecord(thread, Suspended().count(thread.id) != 0, full);
            std::memcpy(record, full, std::min<size_t>(size, kThreadRecordSize));
            return true;
        });
    });
}

bool SuspendThread(uint16_t thread)
{
    if (ServiceFails(Gate::SuspendThread))
        return false;
    return Suspend(thread, false);
}

bool ForceSuspendThread(uint16_t thread)
{
    if (ServiceFails(Gate::ForceSuspendThread))
        return false;
    return Suspend(thread, true);
}

bool GetModuleCount(uint32_t& count)
{
    if (ServiceFails(Gate::GetModuleCount))
        return false;
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.modules); });
    return true;
}

bool GetModuleEntry(uint32_t slot, uint16_t& handle, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetModuleEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.modules, slot, [&](const TModuleSlot& module) {
            handle = module.handle;
            return CopyToBuffer(module.name, name, size);
        });
    });
}

bool GetModuleSelector(uint16_t module, uint16_t& selector)
{
    if (ServiceFails(Gate::GetModuleSelector))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](const TModuleSlot& m) {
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
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](const TModuleSlot& m) {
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
        return WithKey(model.modules, &TModuleSlot::handle, module, [&](const TModuleSlot& m) {
            size = m.size;
            return true;
        });
    });
}

bool GetProgramCount(uint32_t& count)
{
    if (ServiceFails(Gate::GetProgramCount))
        return false;
    Area().RefreshHost();
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.programs); });
    return true;
}

bool GetProgramEntry(uint32_t slot, uint16_t& program, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetProgramEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.programs, slot, [&](const TProgramSlot& p) {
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
                        [&](const TProgramSlot& p) { return CopyHandles(p.modules, handles, capacity, count); });
    });
}

bool GetProgramProcesses(uint32_t slot, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProgramProcesses))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.programs, slot,
                        [&](const TProgramSlot& p) { return CopyHandles(p.processes, handles, capacity, count); });
    });
}

bool GetProcessCount(uint32_t& count)
{
    if (ServiceFails(Gate::GetProcessCount))
        return false;
    count = Area().With([](TSystemStateModel& model) { return SlotCount(model.processes); });
    return true;
}

bool GetProcessEntry(uint32_t slot, uint16_t& process, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetProcessEntry))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithSlot(model.processes, slot, [&](const TProcessSlot& p) {
            process = p.handle;
            return CopyToBuffer(p.name, name, size);
        });
    });
}

bool GetProcessModules(uint16_t process, uint16_t* handles, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetProcessModules))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.processes, &TProcessSlot::handle, process, [&](const TProcessSlot& p) {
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
        return WithKey(model.processes, &TProcessSlot::handle, process,
                       [&](const TProcessSlot& p) { return CopyHandles(p.threads, threads, capacity, count); });
    });
}

bool GetProcessModuleInfo(uint16_t process, uint16_t module, uint16_t& info)
{
    if (ServiceFails(Gate::GetProcessModuleInfo))
        return false;
    return Area().With([&](TSystemStateModel& model) {
        return WithKey(model.processes, &TProcessSlot::handle, process, [&](const TProcessSlot& p) {
            for (const auto& held : p.modules)
                if (held.handle == module) {
                    info = held.info;
                    return true;
                }
            return NotPresent();
        });
    });
}
