// The "Asynch" service: resumes that return after at most 250 ms.
#include "debugserver/debug.h"
#include "debugserver/wd_suppl.h"

namespace {
constexpr uint32_t kAsyncWaitMs = 250;
constexpr uint16_t kStillRunning = 0x4000;
constexpr uint16_t kStopRefused = 0x2000;
constexpr uint16_t kConfigurationChanged = 1;
} // namespace

void TWdAsyncService::HandleRequest()
{
    uint8_t request = GetByte();
    TDebug* debug = GetDebug();
    switch (request) {
    case 0:
        AsyncRun(false);
        break;
    case 1:
        AsyncRun(true);
        break;
    case 2:
        AsyncPoll();
        break;
    case 3:
        m_server->PutStopReport(0, kStopRefused);
        break;
    case 4: {
        // The operands are read even without a debuggee, so that the request is consumed in full.
        uint32_t offset = GetDword();
        uint16_t segment = GetWord();
        // GetByte stands first so that its byte is always consumed. A selector with privilege
        // level 0, such as 0x30, makes the break local whatever the byte says; 0x1B3 leaves the
        // choice to it.
        bool local = GetByte() != 0 || (segment & 3) == 0;
        if (debug)
            debug->AddBreak(segment, offset, local);
        break;
    }
    case 5: {
        uint32_t offset = GetDword();
        uint16_t segment = GetWord();
        if (debug)
            debug->RemoveBreak(segment, offset);
        break;
    }
    default:
        BadRequest("AsyncErr", request);
        break;
    }
}

uint16_t TWdAsyncService::StopConditions(TDebug* debug)
{
    // The stop may have changed the engine's current thread, so the service's choice is updated
    // before the conditions are gathered.
    SetCurrentThread(debug->GetCurrentThreadId());
    uint16_t conditions = m_server->EngineConditions();
    if (debug->IsAsyncFlag()) {
        // Reported once: clearing the flag keeps the next stop from announcing the same change
        // again.
        debug->ClearAsyncFlag();
        conditions |= kConfigurationChanged;
    }
    return conditions;
}

void TWdAsyncService::AsyncRun(bool trace)
{
    TDebug* debug = GetDebug();
    if (!debug) {
        m_server->PutStopReport(0, 0x20);
        return;
    }
    // Taken before the resume, because the stop can select another thread; the report names the
    // thread that was resumed.
    uint32_t thread = debug->GetCurrentThreadId();
    bool stopped = trace ? debug->AsyncTrace(kAsyncWaitMs) : debug->AsyncGo(kAsyncWaitMs);
    if (!stopped) {
        m_server->PutStopReport(0, kStillRunning);
        return;
    }
    uint16_t conditions = StopConditions(debug) | m_server->ThreadConditions(thread, trace ? 0x40 : 0x100);
    m_server->PutStopReport(thread, conditions);
}

void TWdAsyncService::AsyncPoll()
{
    TDebug* debug = GetDebug();
    if (!debug) {
        m_server->PutStopReport(0, 0x20);
        return;
    }
    // StopConditions runs only when there is a stop, so a pending configuration flag is kept while
    // the debuggee still runs.
    m_server->PutStopReport(0, debug->AsyncPoll(kAsyncWaitMs) ? StopConditions(debug) : kStillRunning);
}
