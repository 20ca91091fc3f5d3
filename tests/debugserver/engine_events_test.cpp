// The engine on a scripted debuggee: every event code, exception code and
// fault vector, and device code.
#include "tests/debugserver/engine_fixture.h"

namespace {

// One row of a stop table: the key is an exception code in one test and a fault vector in the
// other, and the three flags are the answers expected of the current thread.
struct StopCase {
    uint32_t key;
    const char* text;
    bool breakHit, hardwareHit, exception;
};

} // namespace

TEST_F(EngineTest, StartUpIsNoBreakAndListsThreadAndModule)
{
    Start();
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->GetId(), kMain);
    // The engine's first stop arrives as an exception at the entry point, but it must not look
    // like a break the user has set.
    EXPECT_FALSE(Current()->IsBreakHit());
    EXPECT_EQ(Current()->GetName().Compare(TString("main")), 0);
    uint32_t thread = 0, module = 0;
    m_debug->GetFirstIds(thread, module);
    EXPECT_EQ(thread, kMain);
    EXPECT_EQ(module, kModule);
    EXPECT_TRUE(Logged("Create process, ID: 33, base: 00400000, size: 00003000"));
    EXPECT_TRUE(Logged("Exception: 01B3:00401000"));
}

TEST_F(EngineTest, EveryExceptionCode)
{
    // The first two codes, breakpoint and single step, set their own flags and carry no text to
    // compare; every other row must be an exception with its text.
    const StopCase cases[] = {
        {0x80000003, "", true, false, false},
        {0x80000004, "", false, true, false},
        {0xC0000005, "Access violation", false, false, true},
        {0xC0000017, "No memory", false, false, true},
        {0xC000001D, "Illegal instruction", false, false, true},
        {0xC0000025, "Noncontinuable exception", false, false, true},
        {0xC000008C, "Array bounds exceeded", false, false, true},
        {0xC000008D, "Float denormal operand", false, false, true},
        {0xC000008E, "Float divide by zero", false, false, true},
        {0xC000008F, "Float inexact result", false, false, true},
        {0xC0000090, "Float invalid operation", false, false, true},
        {0xC0000091, "Float overflow", false, false, true},
        {0xC0000092, "Float stack check", false, false, true},
        {0xC0000093, "Float underflow", false, false, true},
        {0xC0000094, "Integer divide by zero", false, false, true},
        {0xC0000095, "Integer overflow", false, false, true},
        {0xC0000096, "Priviliged instruction", false, false, true},
        {0xC00000FD, "Stack overflow", false, false, true},
        {0xC000013A, "Control-C exit", false, false, true},
        {0xE000000B, "Protection fault", false, false, true},
    };
    // All stops are queued before the start and each Go takes one, so both loops must walk the
    // table in the same order. The address must not hold a 0xCC byte, which would turn any code
    // into a break.
    for (const StopCase& c : cases)
        m_script->batches.push_back({Exception(kMain, c.key, kEntry + 1)});
    Start();
    for (const StopCase& c : cases) {
        // Names the failing row, since the same checks run for every key.
        SCOPED_TRACE(c.key);
        m_debug->Go();
        TDebugThread* t = Current();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->IsBreakHit(), c.breakHit);
        EXPECT_EQ(t->IsHardwareHit(), c.hardwareHit);
        EXPECT_EQ(t->IsException(), c.exception);
        if (c.exception) {
            EXPECT_EQ(t->GetExceptionText().Compare(TString(c.text)), 0);
            EXPECT_TRUE(Logged(c.text));
        }
    }
}

TEST_F(EngineTest, AnyCodeAtA0xCCByteIsABreak)
{
    // The byte is put straight into the script's memory, without AddBreak. What stands at the
    // address outweighs the reported code, so the access violation is neither flagged nor logged.
    m_script->SetBytes(kFlatCode, kEntry + 4, {0xCC});
    m_script->batches.push_back({Exception(kMain, 0xC0000005, kEntry + 4)});
    Start();
    m_debug->Go();
    EXPECT_TRUE(Current()->IsBreakHit());
    EXPECT_FALSE(Current()->IsException());
    EXPECT_FALSE(Logged("Access violation"));
}

TEST_F(EngineTest, EveryTraceVector)
{
    // Unlike the exception codes, every vector has a text, even vector 1, which is a hardware hit
    // and no exception. Vector 3 counts as an exception here, not as a break hit, and vectors 13
    // and 14 share one text.
    const StopCase cases[] = {
        {0, "Integer divide by zero", false, false, true},  {1, "Hardware breakpoint", false, true, false},
        {3, "Software breakpoint", false, false, true},     {4, "Integer overflow", false, false, true},
        {5, "Array bounds exceeded", false, false, true},   {6, "Illegal instruction", false, false, true},
        {7, "Float invalid operation", false, false, true}, {10, "Invalid TSS", false, false, true},
        {11, "Segment not present", false, false, true},    {12, "Stack overflow", false, false, true},
        {13, "Protection fault", false, false, true},       {14, "Protection fault", false, false, true},
    };
    for (const StopCase& c : cases)
        m_script->batches.push_back({Trace(kMain, static_cast<uint16_t>(c.key), kEntry + 2)});
    Start();
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.key);
        m_debug->Go();
        TDebugThread* t = Current();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_eip, kEntry + 2);
        EXPECT_EQ(t->IsHardwareHit(), c.hardwareHit);
        EXPECT_EQ(t->IsException(), c.exception);
        EXPECT_EQ(t->GetExceptionText().Compare(TString(c.text)), 0);
    }
    EXPECT_TRUE(Logged("Trace exception: 01B3:00401002"));
}

TEST_F(EngineTest, ThreadModuleAndEndEvents)
{
    constexpr uint32_t kLibrary = 0x22;
    // Gives the second thread a context of full size before an event names it, so that its
    // registers can be read at the stop.
    m_script->contexts[kOther].resize(kThreadContextSize);
    // The first two events do not end the Go; the trace in the new thread does, after both have
    // been handled.
    m_script->batches.push_back({
        ScriptEvent(DebugEvent::CreateThread, kOther, DebugCreateThreadRecord{kOther, 0, kEntry, kFlatCode}),
        ScriptEvent(DebugEvent::LoadDll, kMain, DebugLoadDllRecord{1, kLibrary, 0x500000, 0x1000, 0}),
        Trace(kOther, 1, kEntry + 3),
    });
    // The current thread ends in this batch, so the trace in the main thread has to make that one
    // current. Code 9 stands for an event the engine does not know: it is logged and the events
    // after it are still handled.
    m_script->batches.push_back({
        ScriptEvent(DebugEvent::FreeDll, kMain, DebugFreeDllRecord{kLibrary}),
        ScriptEvent(DebugEvent::TerminateThread, kOther, DebugTerminateRecord{0}),
        ScriptEvent(DebugEvent::Stopped, kMain, DebugTerminateRecord{0}),
        ScriptEvent(static_cast<DebugEvent>(9), kMain, DebugTerminateRecord{0}),
        Trace(kMain, 1, kEntry + 4),
    });
    m_script->batches.push_back({ScriptEvent(DebugEvent::TerminateProcess, kMain, DebugTerminateRecord{0})});
    Start();
    // Drops a change left from the start, so that the check after the first Go sees only the new
    // thread.
    m_debug->ClearThreadChanged();

    m_debug->Go();
    // The stop in the other thread makes it current.
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->GetId(), kOther);
    EXPECT_TRUE(m_debug->IsThreadChanged());
    EXPECT_TRUE(m_debug->IsModuleChanged());
    EXPECT_EQ(m_debug->NextThreadId(kMain), kOther);
    // Asking for the changed module also takes back its mark, which is why the next check finds no
    // change.
    EXPECT_EQ(m_debug->NextChangedModule(0), kLibrary);
    EXPECT_FALSE(m_debug->IsModuleChanged());
    // IDs are logged in decimal and addresses in hexadecimal: kLibrary, 0x22, appears as 34 below.
    EXPECT_TRUE(Logged("Create thread, ID: 258"));
    EXPECT_TRUE(Logged("Load Dll, ID: 34, base: 00500000, size: 00001000"));
    m_debug->ClearThreadChanged();

    m_debug->Go();
    EXPECT_EQ(m_debug->LockFindModule(kLibrary), nullptr);
    // The lookup holds the lock even when it finds nothing, so a null result needs the unlock as
    // well.
    m_debug->UnlockModules();
    EXPECT_EQ(m_debug->LockFindThread(kOther), nullptr);
    m_debug->UnlockThreads();
    EXPECT_EQ(Current()->GetId(), kMain);
    EXPECT_TRUE(m_debug->IsThreadChanged());
    for (const char* text : {"Free Dll, ID: 34", "Terminate thread, ID: 258", "Stopped", "Unknown event"})
        EXPECT_TRUE(Logged(text)) << text;

    m_debug->Go();
    // The end of the process empties both lists and leaves no current thread, so callers must
    // expect null from Current from here on.
    EXPECT_TRUE(m_debug->IsStopping());
    EXPECT_EQ(m_debug->GetThreadList(), nullptr);
    EXPECT_EQ(m_debug->GetModuleList(), nullptr);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_TRUE(Logged("Terminate process"));
}

TEST_F(EngineTest, DeviceCodeGetsItsModuleAndCodeKind)
{
    DebugSelector kernel;
    kernel.limit = 0xFFFFF;
    kernel.device = true;
    kernel.name = "kernel";
    kernel.codeSize = 0x8000;
    // Starts as a copy, so the device mark and the code size of 0x8000 carry over unless set again
    // below.
    DebugSelector device = kernel;
    device.operandSize = 16;
    device.limit = 0xFFFF;
    device.name = "\\devices\\disc.dev";
    device.dataSelector = 0x50;
    device.dataSize = 0x100;
    m_script->selectors[0x30] = kernel;
    m_script->selectors[0x48] = device;
    m_script->SetBytes(0x30, 0x1000, {0x90});
    m_script->batches.push_back({Trace(kMain, 1, 0x1000, 0x30)});
    m_script->batches.push_back({Trace(kMain, 1, 0x20, 0x48)});
    m_script->batches.push_back({Trace(kMain, 1, kEntry, kFlatCode)});
    Start();

    m_debug->Go();
    EXPECT_TRUE(Logged("32-bit device"));
    EXPECT_TRUE(m_debug->IsAsyncFlag());
    // No load event announces device code; the engine makes the module from the selector at the
    // first stop there. Its ID is 0x8000 plus the selector: 0x8030 for 0x30, and 0x8048 for 0x48
    // further down.
    TDebugModule* module = m_debug->LockFindModule(0x8030);
    ASSERT_NE(module, nullptr);
    // The bare name "kernel" is replaced by a full path, while the device's name below is already
    // a path and is kept.
    EXPECT_EQ(module->m_name.Compare(TString("\\vorn\\kernel\\os\\kernel.exe")), 0);
    // The size is the selector's code size, not its limit of 0xFFFFF.
    EXPECT_EQ(module->m_size, 0x8000u);
    m_debug->UnlockModules();
    m_debug->ClearAsyncFlag();

    // Resuming device code goes through the kernel's device-code service.
    m_debug->Go();
    EXPECT_TRUE(Logged("16-bit device"));
    module = m_debug->LockFindModule(0x8048);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->m_name.Compare(TString("\\devices\\disc.dev")), 0);
    EXPECT_EQ(module->m_dataSelector, 0x50);
    m_debug->UnlockModules();

    m_debug->Go();
    EXPECT_TRUE(Logged("Flat"));
    // A stop in the program's own code must switch the kind back after two stops in device code.
    EXPECT_EQ(m_debug->GetCodeKind(), 1);
    // One resume for each Go, including the two that leave device code.
    ASSERT_EQ(m_script->resumes.size(), 3u);
}

TEST_F(EngineTest, NoProgramEndsTheEngine)
{
    UseDebugScript(nullptr);
    // Counted before the engine exists and compared in TearDown, after its destructor has run, so
    // each handle the engine takes must be returned even when no program starts.
    CheckHandles();
    TDebug engine(TString("c:\\missing.exe"), TString(""), TString("c:\\"));
    // Starting succeeds although there is no program to debug; the failure shows only when the
    // engine ends by itself, without a call to Stop.
    ASSERT_TRUE(engine.StartEngine());
    for (int i = 0; i < 200 && !engine.IsDone(); ++i)
        SleepMilliseconds(10);
    EXPECT_TRUE(engine.IsDone());
    EXPECT_TRUE(engine.IsStopping());
    EXPECT_EQ(engine.GetThreadList(), nullptr);
}
