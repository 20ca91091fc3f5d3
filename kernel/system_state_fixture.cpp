/*
 * Turns the records of a fixture into the slots of the system-state model. ReadSystemStateFixture
 * walks the sections kind by kind and hands each record to the reader for its kind, which fills
 * one slot and appends it to that kind's vector. A slot's number is therefore the place of its
 * record among those of the same kind. The readers share nothing but the model, which they only
 * add to, so a caller wanting a fresh one must pass it empty.
 */
#include "kernel/system_state_model.h"

#include "kernel/system_state.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kMaxSlots = kMaxSystemStateSlots;

void ReadSlotFlag(TFixtureRecord& record, bool& empty)
{
    // A record without the key keeps the slot's default, which is false.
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
        // The parse comes before the size test, so fields past the limit are still parsed. A field
        // that fails is skipped and the later handles move up.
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
    // Whole hours, then the fraction in 2^-32 hours: 1 and 2147483648 stand for an hour and a
    // half.
    if (record.Numbers("runtime", pair, 2, 0, 0xFFFFFFFF)) {
        thread.hours = static_cast<uint32_t>(pair[0]);
        thread.fraction = static_cast<uint32_t>(pair[1]);
    }
    const TFixtureField* code = record.Find("code");
    // One range covers both numbers and must admit 64-bit offsets, so the selector needs its own
    // test. A selector of 65536 parses, but leaves selector and offset at 0.
    if (code && record.ParseNumbers(*code, pair, 2, 0, INT64_MAX) && pair[0] <= 0xFFFF) {
        thread.selector = static_cast<uint16_t>(pair[0]);
        thread.offset = static_cast<uint64_t>(pair[1]);
    }
    // The limit is what the thread state record can hold: 118 + 65 * 10 = 768 bytes.
    for (const auto* frame : record.FindAll("frame"))
        if (record.ParseNumbers(*frame, pair, 2, 0, INT64_MAX) && pair[0] <= 0xFFFF
            && thread.frames.size() < kMaxThreadFrames)
            thread.frames.push_back({static_cast<uint16_t>(pair[0]), static_cast<uint64_t>(pair[1])});
    // A slot marked empty is appended too, so the slots after it keep their numbers.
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
        // What follows the handle is parsed as a field of its own. With nothing there the info
        // stays 0; if it does not parse, the whole module entry is dropped.
        TFixtureField info{field->key, rest, field->line};
        if (!rest.empty() && !record.ParseNumbers(info, values + 1, 1, 0, 0xFFFF))
            continue;
        if (process.modules.size() < kMaxSlots)
            process.modules.push_back({static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1])});
    }
    process.threads = ReadHandles(record, "thread");
    model.processes.push_back(std::move(process));
}

} // namespace

void ReadSystemStateFixture(const THardwareSource& source, TSystemStateModel& model)
{
    static const std::pair<const char*, void (*)(TFixtureRecord&, TSystemStateModel&)> kKinds[] = {
        {"thread", ReadThread}, {"module", ReadModule}, {"program", ReadProgram}, {"process", ReadProcess}};
    for (const auto& [kind, read] : kKinds) {
        size_t count = 0;
        for (const auto* section : source.Sections(kind)) {
            TFixtureRecord record(*source.fixture, *section);
            // The count restarts for each kind. Record 4097 of a kind makes no slot, yet Finish
            // still runs on it.
            if (++count <= kMaxSlots)
                read(record, model);
            record.Finish();
        }
    }
}
