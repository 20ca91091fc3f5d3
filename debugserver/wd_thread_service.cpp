// The "RunThread" service: the debuggee's threads.
#include <cstring>

#include "debugserver/debug.h"
#include "debugserver/wd_suppl.h"
#include "debugserver/wd_time.h"
#include "kernel/debug.h"
#include "kernel/little_endian.h"

namespace {

// First dword of a failed TrSet reply; a successful one carries 0 there.
constexpr uint32_t kErrorThreadNotFound = 3;

struct Column {
    uint8_t type;
    uint16_t width;
    const char* title;
};

// TrInfo indexes this table with the client's column number, so its bound of 4 has to match the
// number of rows.
constexpr Column kColumns[] = {
    {1, 25, "ID   Name"},
    {4, 21, "                Time"},
    {2, 10, "State"},
    {3, 15, "cs:eip"},
};

// One part of the run time: printed once it or an earlier part is not 0.
void AppendPart(TString& text, bool& printed, int value, const char* later, const char* first, const char* blank)
{
    // The three formats of a part have equal width, which keeps the columns aligned: hour 1 gives
    // " 1." as the first part, "01." after a day count and three blanks when it is 0 with nothing
    // before it.
    TString part;
    if (printed)
        part.Printf(later, value);
    else if (value != 0)
        part.Printf(first, value);
    else
        part = blank;
    // Updated after the format is chosen, so the first part that is not 0 is padded with blanks
    // and only its successors with zeros.
    printed = printed || value != 0;
    text += part;
}

// State number from the kernel's state text; the last matching word wins.
uint8_t StateNumber(const char* state)
{
    struct Word {
        const char* text;
        uint8_t number;
    };
    // The order of the rows decides: a text holding both "Run" and "Debug" yields 7. Text without
    // any of the words keeps 5.
    static const Word kWords[] = {{"Ready", 6}, {"Run", 6}, {"Debug", 7}, {"Wait", 2}, {"Signal", 3}, {"Keyboard", 4}};
    TString text(state);
    uint8_t number = 5;
    for (const Word& word : kWords)
        if (text.FindText(word.text))
            number = word.number;
    return number;
}

} // namespace

TString FormatRunTime(uint32_t hours, uint32_t fraction)
{
    THourFraction parts = SplitHourFraction(fraction);
    TString text;
    bool printed = false;
    // 49 hours become day 2 and hour 1, printed as "  2 01.".
    AppendPart(text, printed, static_cast<int>(hours / 24), "%3d ", "%3d ", "    ");
    AppendPart(text, printed, static_cast<int>(hours % 24), "%02d.", "%2d.", "   ");
    AppendPart(text, printed, parts.minutes, "%02d.", "%2d.", "   ");
    AppendPart(text, printed, parts.seconds, "%02d,", "%2d,", "   ");
    AppendPart(text, printed, parts.milliseconds, "%03d ", "%3d ", "    ");
    // Microseconds are printed even when everything is 0, so a zero run time shows as 17 blanks
    // and "  0".
    TString micro;
    micro.Printf(printed ? "%03d" : "%3d", parts.microseconds);
    text += micro;
    return text;
}

// Each handler reads its own arguments after this byte. The order of the Get and Put calls is the
// layout of the request and the reply, so it must not change.
void TWdRunThreadService::HandleRequest()
{
    uint8_t request = GetByte();
    switch (request) {
    case 0: TrInfo(); break;
    case 1: TrNext(); break;
    case 2: TrRuntime(); break;
    case 3: TrPoll(); break;
    case 4: TrSet(); break;
    case 5: TrName(); break;
    case 6: TrStop(false); break;
    case 7: TrStop(true); break;
    default: BadRequest("ThreadErr", request); break;
    }
}

void TWdRunThreadService::TrInfo()
{
    uint16_t column = GetWord();
    if (column < 4) {
        PutByte(kColumns[column].type);
        PutWord(kColumns[column].width);
        PutString(kColumns[column].title);
    } else {
        // An unknown column gets the same three fields, zeroed, so the reply keeps its shape.
        PutByte(0);
        PutWord(0);
        PutString("");
    }
}

void TWdRunThreadService::TrNext()
{
    uint32_t id = GetDword();
    TDebug* debug = GetDebug();
    if (!debug) {
        PutDword(0);
        PutString("");
        return;
    }
    // This id comes from NextThreadId, while the text below describes the id that was passed in.
    PutDword(debug->NextThreadId(id));
    TString text;
    // Only the low 16 bits are shown: 0x12345 prints as "2345".
    text.Printf("%04hX", static_cast<unsigned short>(id));
    if (TDebugThread* thread = debug->LockFindThread(id)) {
        text += " ";
        text += thread->GetName();
    }
    // Called whether or not a thread was found. The name has to be read before this point, while
    // the list is still locked.
    debug->UnlockThreads();
    PutString(text.GetData());
}

void TWdRunThreadService::TrRuntime()
{
    uint32_t id = GetDword();
    // Without a slot count from the kernel, 256 slots are tried.
    uint32_t count = 0;
    if (!GetThreadSlotCount(count))
        count = 256;
    uint8_t record[kThreadInfoSize];
    for (uint32_t slot = 0; slot < count; ++slot) {
        // Ids are compared by their low 16 bits, so 0x10005 matches a record with id 5.
        if (!GetThreadInfo(slot, record) || ReadLe16(record + ThreadInfoField::Id) != static_cast<uint16_t>(id))
            continue;
        // The 33rd byte stays 0 and ends the text even when the 32-byte field is full.
        char state[33] = {};
        std::memcpy(state, record + ThreadInfoField::State, 32);
        PutByte(StateNumber(state));
        PutWord(ReadLe16(record + ThreadInfoField::Cs));
        PutDword(ReadLe32(record + ThreadInfoField::Eip));
        PutString(FormatRunTime(ReadLe32(record + ThreadInfoField::RunHours),
                                ReadLe32(record + ThreadInfoField::RunFraction)).GetData());
        return;
    }
    // No slot matched. State 0 is distinct from a found thread, for which StateNumber returns 2 to
    // 7.
    PutByte(0);
    PutWord(0);
    PutDword(0);
    PutString("");
}

void TWdRunThreadService::TrPoll()
{
    TDebug* debug = GetDebug();
    uint16_t conditions = 0;
    if (debug) {
        if (debug->IsStopping())
            conditions |= 0x400;
        // The thread change is cleared as it is reported, so one change shows in one poll; the
        // other two conditions are only read. A stop together with a thread change gives 0x410.
        if (debug->IsThreadChanged()) {
            debug->ClearThreadChanged();
            conditions |= 0x10;
        }
        if (debug->IsModuleChanged())
            conditions |= 4;
    }
    PutWord(conditions);
}

void TWdRunThreadService::TrSet()
{
    TDebug* debug = GetDebug();
    // Taken before any selection, because the reply returns the thread that was current until now.
    // No debuggee and a current id of 0 are answered alike.
    uint32_t previous = debug ? debug->GetCurrentThreadId() : 0;
    if (previous == 0) {
        PutDword(kErrorThreadNotFound);
        PutDword(0);
        return;
    }
    uint32_t id = GetDword();
    // Id 0 only asks for the current thread and changes nothing.
    if (id != 0) {
        debug->SelectThread(id);
        // Read back from the engine instead of using id, so the connection follows what was really
        // selected.
        SetCurrentThread(debug->GetCurrentThreadId());
    }
    PutDword(0);
    PutDword(previous);
}

void TWdRunThreadService::TrName()
{
    uint32_t id = GetDword();
    // Id 0 asks for the heading of the name column.
    if (id == 0) {
        PutString("Name");
        return;
    }
    TDebug* debug = GetDebug();
    if (!debug)
        return;
    if (TDebugThread* thread = debug->LockFindThread(id)) {
        TString text;
        text.Printf("%04hX %s", static_cast<unsigned short>(id), thread->GetName().GetData());
        PutString(text.GetData());
    }
    debug->UnlockThreads();
}

void TWdRunThreadService::TrStop(bool force)
{
    uint32_t id = GetDword();
    TDebug* debug = GetDebug();
    if (!debug)
        return;
    // Only a thread of the debuggee is ever suspended.
    bool listed = debug->LockFindThread(id) != nullptr;
    // Only the yes-or-no result leaves the lock, not the thread pointer. No path of this method
    // writes reply data.
    debug->UnlockThreads();
    if (listed) {
        if (force)
            ForceSuspendThread(id);
        else
            SuspendThread(id);
    }
}
