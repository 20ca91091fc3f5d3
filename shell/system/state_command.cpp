/*
 * Prints the system's state as text: threads picked by identifier, thread or module slots, or a
 * tree of programs with their modules and processes. Execute resets and scans the options, then
 * takes one of these paths. The kernel calls list by slot number, so the Find methods walk the
 * slots again to turn a handle into a name or record. ListPrograms calls WriteProcess, which calls
 * WriteThread, and a handle whose lookup finds nothing is printed bare. The two member handle
 * arrays are buffers for the two levels of that tree.
 */
#include "shell/system/state_command.h"

#include "kernel/system_state.h"
#include "kernel/time.h"
#include "kernel/little_endian.h"

#include <cstdio>
#include <cstring>

namespace {

// Slots to try when the thread slot count can't be read.
constexpr uint32_t kThreadSlotsWithoutCount = 256;
constexpr uint32_t kMaxThreadSlots = 0xFFFF; // the count is a 16-bit number
// Must equal the length of m_programHandles and m_processHandles: it is the capacity given to the
// calls that fill them and the bound of the loops that read them.
constexpr uint32_t kHandles = 256;
constexpr uint32_t kModuleNameSize = 256;
constexpr uint32_t kProgramNameSize = 100;
constexpr uint32_t kProcessNameSize = 256;
// In milliseconds.
constexpr uint32_t kSuspendPause = 50;
// Frames of these flat user-mode code selectors are shown by offset alone.
constexpr uint16_t kFlatSelectors[] = {0x1B3, 0x2E3};

// A text field of the record, cut at its size when it has no terminator.
std::string Field(const uint8_t* record, size_t offset, size_t size)
{
    // strnlen stops at `size`, so a field that fills its space completely is not read past its
    // end.
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

uint32_t ThreadSlots()
{
    uint32_t count = 0;
    if (!GetThreadSlotCount(count))
        return kThreadSlotsWithoutCount;
    return count < kMaxThreadSlots ? count : kMaxThreadSlots;
}

// Multiplies a 2^-32 fraction by `base`: the whole part comes out, the
// fraction keeps the rest.
uint32_t NextUnit(uint32_t& fraction, uint32_t base)
{
    // A fraction of an hour of 0x02000000 (1/128) with base 60 gives 0 minutes and leaves
    // 0x78000000; base 60 again gives 28 seconds and leaves 0x20000000; base 1000 then gives 125
    // milliseconds and leaves 0. The 64-bit product can't overflow, and the result is always below
    // `base`.
    uint64_t product = static_cast<uint64_t>(fraction) * base;
    fraction = static_cast<uint32_t>(product);
    return static_cast<uint32_t>(product >> 32);
}

} // namespace

int TStateCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    // Each letter is tied to the member it sets; Execute reads these members only after its scan
    // is done.
    return SetFlagOptions(name, letter, sign, value,
                          {{'T', &m_threads}, {'M', &m_modules}, {'S', &m_suspend}, {'F', &m_force},
                           {'U', &m_callStack}});
}

int TStateCommand::Execute(char* text)
{
    // Must come before the scan, which sets these members through OnOption; clearing them later
    // would lose the options just given.
    m_modules = m_threads = m_suspend = m_force = m_callStack = 0;
    if (ScanLeadingOptions(&text, 0) != 0 || !ParseArguments(text, 0))
        return 1;
    // Thread identifiers take precedence: with any argument, /T and /M have no effect and the
    // program tree is not shown.
    if (GetArgumentCount() > 0) {
        uint32_t slots = ThreadSlots();
        for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
            unsigned short wanted = 0;
            // Reads at most four hexadecimal digits, so "1f" selects thread 001F. An argument that
            // doesn't start with a hexadecimal number is passed over without a message.
            if (std::sscanf(argument->GetText(), "%4hX", &wanted) != 1)
                continue;
            // An identifier is not a slot number, so every slot is read and compared. An
            // identifier that no slot holds prints nothing, and the command still returns 0.
            for (uint32_t slot = 0; slot < slots; ++slot) {
                uint8_t record[kThreadRecordSize];
                if (!GetThreadState(slot, record, sizeof record) || ReadLe16(record + kThreadIdOffset) != wanted)
                    continue;
                // /F wins when both /F and /S are given.
                if (m_force)
                    ForceSuspendThread(wanted);
                else if (m_suspend)
                    SuspendThread(wanted);
                if (m_force || m_suspend)
                    SleepMilliseconds(kSuspendPause);
                WriteThread(record);
            }
        }
        return 0;
    }
    if (m_threads || m_modules) {
        // With both options the threads come first, then the modules.
        if (m_threads) {
            uint32_t slots = ThreadSlots();
            for (uint32_t slot = 0; slot < slots; ++slot) {
                uint8_t record[kThreadRecordSize];
                // Slots whose state can't be read are left out; the walk goes on, since used slots
                // may follow.
                if (GetThreadState(slot, record, sizeof record))
                    WriteThread(record);
            }
        }
        if (m_modules) {
            uint32_t slots = 0;
            GetModuleCount(slots);
            for (uint32_t slot = 0; slot < slots; ++slot) {
                uint16_t module = 0;
                char name[kModuleNameSize];
                if (GetModuleEntry(slot, name, sizeof name, module))
                    WriteModule(module, name);
            }
        }
        return 0;
    }
    ListPrograms();
    return 0;
}

// Writes one block per program: its name line, its modules, its processes, then an empty line.
// m_programHandles is filled twice per program, so the module loop must be finished before the
// process handles are fetched.
void TStateCommand::ListPrograms()
{
    uint32_t programs = 0;
    GetProgramCount(programs);
    TString line;
    for (uint32_t slot = 0; slot < programs; ++slot) {
        uint16_t program = 0;
        char name[kProgramNameSize];
        if (!GetProgramEntry(slot, name, sizeof name, program))
            continue;
        line.Printf("%04hX %s\r\n", program, name);
        Write(line.GetData());
        uint32_t count = 0;
        // A failed call counts as an empty list, so no handles left over from the previous program
        // are shown.
        if (!GetProgramModules(slot, m_programHandles, kHandles, count))
            count = 0;
        // The second bound keeps the index inside the array even if the count reported is larger
        // than the array.
        for (uint32_t i = 0; i < count && i < kHandles; ++i) {
            char moduleName[kModuleNameSize];
            if (FindModule(m_programHandles[i], moduleName, sizeof moduleName)) {
                Write("  ");
                WriteModule(m_programHandles[i], moduleName);
            } else {
                line.Printf("  %04hX\r\n", m_programHandles[i]);
                Write(line.GetData());
            }
        }
        if (!GetProgramProcesses(slot, m_programHandles, kHandles, count))
            count = 0;
        for (uint32_t i = 0; i < count && i < kHandles; ++i) {
            uint32_t processes = 0;
            GetProcessCount(processes);
            bool found = false;
            // The handles carry no names, so the process table is searched for each one; `found`
            // ends the search at the first match.
            for (uint32_t p = 0; p < processes && !found; ++p) {
                uint16_t process = 0;
                char processName[kProcessNameSize];
                if (GetProcessEntry(p, processName, sizeof processName, process) && process == m_programHandles[i]) {
                    found = true;
                    Write(" Process: ");
                    // WriteProcess fills m_processHandles, not m_programHandles, which this loop
                    // is still reading.
                    WriteProcess(process, processName);
                }
            }
            if (!found) {
                line.Printf(" %04hX\r\n", m_programHandles[i]);
                Write(line.GetData());
            }
        }
        Write("\r\n");
    }
}

// `name` doubles as the buffer for each slot tried, so it is meaningful only when the result is
// true.
bool TStateCommand::FindModule(uint16_t module, char* name, uint32_t size)
{
    uint32_t slots = 0;
    GetModuleCount(slots);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        uint16_t handle = 0;
        if (GetModuleEntry(slot, name, size, handle) && handle == module)
            return true;
    }
    return false;
}

// `record` must hold kThreadRecordSize bytes. It is overwritten by each slot tried, so callers may
// use it only when the result is true.
bool TStateCommand::FindThread(uint16_t thread, uint8_t* record)
{
    uint32_t slots = ThreadSlots();
    for (uint32_t slot = 0; slot < slots; ++slot)
        if (GetThreadState(slot, record, kThreadRecordSize) && ReadLe16(record + kThreadIdOffset) == thread)
            return true;
    return false;
}

void TStateCommand::WriteThread(const uint8_t* record)
{
    TString line;
    // The name is padded or cut to 20 characters to keep the columns after it aligned.
    line.Printf("%04hX %-20.20s", ReadLe16(record + kThreadIdOffset),
                Field(record, kThreadNameOffset, kThreadNameSize).c_str());
    Write(line.GetData());

    // The run time: days, hours, minutes, seconds, milliseconds and
    // microseconds; leading columns of 0 stay blank.
    uint32_t hours = ReadLe32(record + kThreadHoursOffset);
    // The part of an hour below the whole hours, in units of 2^-32 hour. Each NextUnit call leaves
    // its rest here for the next smaller unit, so the order of the calls matters.
    uint32_t fraction = ReadLe32(record + kThreadFractionOffset);
    uint32_t values[6];
    values[0] = hours / 24;
    values[1] = hours % 24;
    values[2] = NextUnit(fraction, 60);
    values[3] = NextUnit(fraction, 60);
    values[4] = NextUnit(fraction, 1000);
    values[5] = NextUnit(fraction, 1000);
    static const struct {
        const char* first;
        const char* later;
        const char* blank;
    } kColumns[6] = {
        {"%3d ", "%3d ", "    "}, {"%2d.", "%02d.", "   "}, {"%2d.", "%02d.", "   "},
        {"%2d,", "%02d,", "   "}, {"%3d ", "%03d ", "    "}, {"%3d ", "%03d ", nullptr},
    };
    bool written = false;
    for (int i = 0; i < 6; ++i) {
        // Only zeros before the first written column are blanked. With 5 minutes and 7 seconds,
        // days and hours stay blank and " 5.07," follows; later zeros are written out. The last
        // column has no blank form, so a run time of 0 still shows a 0.
        if (values[i] == 0 && !written && kColumns[i].blank) {
            Write(kColumns[i].blank);
            continue;
        }
        line.Printf(written ? kColumns[i].later : kColumns[i].first, static_cast<int>(values[i]));
        Write(line.GetData());
        written = true;
    }

    std::string wait = Field(record, kThreadWaitOffset, kThreadTextSize);
    std::string state = Field(record, kThreadStateOffset, kThreadTextSize);
    if (!wait.empty()) {
        // "wait (state)" in 33 characters, the ")" at most the 33rd.
        std::string column = wait.substr(0, 20) + " (";
        // `column` is at most 22 characters here, so the subtraction can't wrap. A 20-character
        // wait text leaves 10 for the state, a 5-character one leaves 25.
        column += state.substr(0, 32 - column.size()) + ")";
        line.Printf("%-33s\r\n", column.c_str());
        Write(line.GetData());
        // A thread with a wait text ends its line here: it gets no code address and no call stack,
        // even with /U.
        return;
    }
    // The state (20) and the address or its blanks (13) together take the same 33 characters as
    // the wait column.
    line.Printf("%-20.20s", state.c_str());
    Write(line.GetData());
    uint16_t selector = ReadLe16(record + kThreadSelectorOffset);
    if (selector != 0)
        line.Printf("%04hX:%08lX", selector, static_cast<unsigned long>(ReadLe32(record + kThreadCodeOffset)));
    else
        line.Printf("%13s", "");
    Write(line.GetData());
    if (m_callStack) {
        // The count is read as signed, so a negative one shows no frames; a large one is cut at
        // kMaxThreadFrames.
        int frames = static_cast<int16_t>(ReadLe16(record + kThreadFrameCountOffset));
        for (int i = 0; i < frames && i < static_cast<int>(kMaxThreadFrames); ++i) {
            size_t frame = kThreadFramesOffset + i * kThreadFrameSize;
            // In each frame the 32-bit offset comes first and the selector stands at byte 8.
            uint16_t frameSelector = ReadLe16(record + frame + 8);
            Write(" ");
            if (frameSelector != kFlatSelectors[0] && frameSelector != kFlatSelectors[1]) {
                line.Printf("%04hX:", frameSelector);
                Write(line.GetData());
            }
            line.Printf("%08lX", static_cast<unsigned long>(ReadLe32(record + frame)));
            Write(line.GetData());
        }
    }
    Write("\r\n");
}

void TStateCommand::WriteModuleAddress(uint16_t module)
{
    uint16_t selector = 0;
    uint64_t base = 0, size = 0;
    // Each value that can't be read becomes 0, so the columns are always written.
    if (!GetModuleSelector(module, selector))
        selector = 0;
    if (!GetModuleBase(module, base))
        base = 0;
    if (!GetModuleSize(module, size))
        size = 0;
    TString line;
    // With a selector, the low 32 bits of base and size are shown. Without one, an underscore
    // joins a 16-bit high part to the low 32 bits: base 0x123456789 is written as 0001_23456789.
    if (selector != 0)
        line.Printf("%04hX:%08lX (%08lX) ", selector, static_cast<unsigned long>(base & 0xFFFFFFFF),
                    static_cast<unsigned long>(size & 0xFFFFFFFF));
    else
        line.Printf("%04hX_%08lX (%04hX_%08lX) ", static_cast<uint16_t>(base >> 32),
                    static_cast<unsigned long>(base & 0xFFFFFFFF), static_cast<uint16_t>(size >> 32),
                    static_cast<unsigned long>(size & 0xFFFFFFFF));
    Write(line.GetData());
}

void TStateCommand::WriteModule(uint16_t module, const char* name)
{
    TString line;
    line.Printf("%04hX %-41.42s", module, name);
    Write(line.GetData());
    WriteModuleAddress(module);
    Write("\r\n");
}

// The caller has already written the start of the name line. m_processHandles is used for the
// modules first and then for the threads, so the two loops can't be merged.
void TStateCommand::WriteProcess(uint16_t process, const char* name)
{
    Write(name);
    Write("\r\n");
    TString line;
    uint32_t count = 0;
    if (!GetProcessModules(process, m_processHandles, kHandles, count))
        count = 0;
    for (uint32_t i = 0; i < count && i < kHandles; ++i) {
        uint16_t module = m_processHandles[i];
        char moduleName[kModuleNameSize];
        if (!FindModule(module, moduleName, sizeof moduleName)) {
            line.Printf("  %04hX\r\n", module);
            Write(line.GetData());
            continue;
        }
        uint16_t info = 0;
        if (!GetProcessModuleInfo(process, module, info))
            info = 0;
        // The 36-character name makes up for the extra info column: the address starts after 48
        // characters, as it does for a module that ListPrograms indents by two.
        line.Printf("  %04hX %04hX %-36.36s", module, info, moduleName);
        Write(line.GetData());
        WriteModuleAddress(module);
        Write("\r\n");
    }
    if (!GetProcessThreads(process, m_processHandles, kHandles, count))
        count = 0;
    for (uint32_t i = 0; i < count && i < kHandles; ++i) {
        uint8_t record[kThreadRecordSize];
        // Each handle costs a walk over the thread slots, and the record found is printed in the
        // same form as in the /T list.
        if (FindThread(m_processHandles[i], record)) {
            Write("  ");
            WriteThread(record);
        } else {
            line.Printf("  %04hX\r\n", m_processHandles[i]);
            Write(line.GetData());
        }
    }
}
