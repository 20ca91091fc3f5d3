/*
 * Runs the debug engine against a scripted kernel, with no real process behind it. SetUp fills
 * m_script with memory, registers and the first event batch; a test appends more batches and then
 * calls Start, which installs the script and waits for the first stop. Log lines come back through
 * a static callback into m_log, which is kept under a mutex so that Logged can search it while the
 * engine still runs. TearDown stops the engine before it withdraws the script.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/common/temp_machine.h"
#include "debugserver/debug.h"
#include "kernel/debug_script.h"
#include "kernel/time.h"

// An engine on a scripted debuggee. Batch 0 of the script starts the program
// (create process, start-up exception at kEntry); each test adds the batches
// that its resumes release, then calls Start.
class EngineTest : public TempMachine {
protected:
    static constexpr uint32_t kMain = 0x101;
    static constexpr uint32_t kOther = 0x102;
    static constexpr uint32_t kModule = 0x21;
    static constexpr uint32_t kEntry = 0x401000;
    static constexpr uint32_t kBase = 0x400000;

    void SetUp() override
    {
        UseMachine("drive.c = c\n");
        std::filesystem::create_directories(Host(""));
        // Code: nine NOPs from kEntry.
        m_script->SetBytes(kFlatCode, kEntry, std::vector<uint8_t>(9, 0x90));
        m_script->threadNames[kMain] = "main";
        m_script->threadNames[kOther] = "worker";
        m_script->SetRegister(kMain, ContextField::Eip, kEntry);
        m_script->SetRegister(kMain, ContextField::Cs, kFlatCode, 2);
        m_script->SetRegister(kOther, ContextField::Cs, kFlatCode, 2);
        DebugCreateProcessRecord process{1, kModule, 0, kMain, kBase, 0x3000, 0, 0, kEntry, kFlatCode};
        // The create event stays at index 0 of this batch: MapAddrRows replaces it there and keeps
        // the exception behind it.
        m_script->batches.push_back({ScriptEvent(DebugEvent::CreateProcess, kMain, process),
                                     Exception(kMain, kStartupException, kEntry)});
    }

    void TearDown() override
    {
        // Null when the test never called Start, as in ServerTest; then only the script is
        // withdrawn.
        if (m_debug) {
            m_debug->Stop();
            // The wait is bounded at 200 rounds of 10 ms, about two seconds, so an engine that
            // does not end shows up as a failed expectation.
            for (int i = 0; i < 200 && !m_debug->IsDone(); ++i)
                SleepMilliseconds(10);
            EXPECT_TRUE(m_debug->IsDone());
            m_debug.reset();
        }
        UseDebugScript(nullptr);
        TempMachine::TearDown();
    }

    static DebugScriptEvent Exception(uint32_t thread, uint32_t code, uint32_t eip)
    {
        DebugScriptEvent event = ScriptEvent(DebugEvent::Exception, thread, DebugExceptionRecord{code, 0, eip, kFlatCode});
        event.eip = eip;
        event.cs = kFlatCode;
        return event;
    }
    // A trace stop whose context holds `eip` and `cs`.
    DebugScriptEvent Trace(uint32_t thread, uint16_t vector, uint32_t eip, uint16_t cs = kFlatCode)
    {
        DebugScriptEvent event = ScriptEvent(DebugEvent::Trace, thread, DebugTraceRecord{vector});
        event.eip = eip;
        event.cs = cs;
        return event;
    }

    void Start()
    {
        CheckHandles();
        UseDebugScript(m_script);
        // The script has to be installed first, and the owner is set before StartEngine so that
        // Capture gets the log lines of the start as well.
        m_debug = std::make_unique<TDebug>(TString("c:\\prog.exe"), TString(""), TString("c:\\"));
        m_debug->SetOwner(this, Capture);
        ASSERT_TRUE(m_debug->StartEngine());
        ASSERT_TRUE(m_debug->WaitForSignal(5000));
    }

    // Matches a whole line exactly, not a part of one.
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        for (auto& line : m_log)
            if (line == text)
                return true;
        return false;
    }

    TDebugThread* Current() { return m_debug->GetCurrentThread(); }

    std::shared_ptr<DebugScript> m_script = std::make_shared<DebugScript>();
    std::unique_ptr<TDebug> m_debug;

private:
    // Static, so it has no `this`; the fixture comes back through the engine's owner, set in
    // Start.
    static void Capture(TDebug* engine, const char* text)
    {
        auto* test = static_cast<EngineTest*>(engine->GetOwner());
        std::lock_guard<std::mutex> lock(test->m_logMutex);
        test->m_log.emplace_back(text);
    }

    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};
