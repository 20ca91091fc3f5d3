// Breaks, watches and the debug-register slots of the engine.
#include "tests/debugserver/engine_fixture.h"

namespace {

constexpr uint32_t kBreak = 0x401002; // two bytes into the code

} // namespace

TEST_F(EngineTest, SecondBreakChangesNothingAndClearRestoresTheByte)
{
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    // Were the second call to save the byte it finds as the program's own, it would save 0xCC, and
    // the original could not be restored.
    m_debug->AddBreak(kFlatCode, kBreak, false);
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0xCC});
    // Reads hide the break; writes keep it in force over the new byte.
    uint8_t bytes[4] = {};
    // The read starts one byte early, so bytes[1] is the byte under the break. It goes through the
    // data selector although the break was set through the code selector, so hiding must not
    // depend on the selector used.
    EXPECT_EQ(m_debug->ReadMemory(kFlatData, kBreak - 1, bytes, 4), 4u);
    EXPECT_EQ(bytes[1], 0x90);
    const uint8_t code[2] = {0x41, 0x42};
    EXPECT_EQ(m_debug->WriteMemory(kFlatCode, kBreak, code, 2), 2u);
    // The 0x41 is held back as the byte to restore while memory keeps 0xCC; the 0x42 beside it is
    // written as usual.
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 2), (std::vector<uint8_t>{0xCC, 0x42}));
    m_debug->LogBreaks();
    EXPECT_TRUE(Logged("Breaks: [01B3:00401002]"));
    // Removal must put back the 0x41 written while the break was in force, not the 0x90 found when
    // it was set.
    m_debug->RemoveBreak(kFlatCode, kBreak);
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0x41});
    EXPECT_EQ(m_debug->FindGlobalBreak(kFlatCode, kBreak), nullptr);
}

TEST_F(EngineTest, ABreakThatCannotBeWrittenIsNotInserted)
{
    m_script->readOnly = true;
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    // The break stays listed even though its byte could not be written; only m_inserted tells the
    // two states apart.
    TDebugBreak* brk = m_debug->FindGlobalBreak(kFlatCode, kBreak);
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(brk->m_inserted, 0);
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0x90});
}

TEST_F(EngineTest, GoFromABreakStepsOffItAndPutsItBack)
{
    // Each batch answers one resume, so the second Go uses up two of them: the single step and the
    // run after it.
    m_script->batches.push_back({Exception(kMain, 0x80000003, kBreak)});
    m_script->batches.push_back({Trace(kMain, 1, kBreak + 1)}); // the step off the break
    m_script->batches.push_back({Exception(kMain, 0x80000003, kBreak)});
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    m_debug->Go();
    EXPECT_TRUE(Current()->IsBreakHit());
    EXPECT_EQ(Current()->m_eip, kBreak);
    m_debug->Go();
    // The program's byte ran during one step; the break is back and hit again.
    ASSERT_EQ(m_script->resumes.size(), 3u);
    EXPECT_FALSE(m_script->resumes[0].step);
    EXPECT_TRUE(m_script->resumes[1].step);
    EXPECT_FALSE(m_script->resumes[2].step);
    EXPECT_TRUE(Current()->IsBreakHit());
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0xCC});
}

TEST_F(EngineTest, StepOverABreakKeepsIt)
{
    m_script->batches.push_back({Exception(kMain, 0x80000003, kBreak)});
    m_script->batches.push_back({Trace(kMain, 1, kBreak + 1)});
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    m_debug->Go();
    // Trace ends at the single step itself, with no run after it, so the last resume is a step and
    // the stop counts as a hardware hit, not as a break.
    m_debug->Trace();
    EXPECT_TRUE(Current()->IsHardwareHit());
    EXPECT_TRUE(m_script->resumes.back().step);
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0xCC});
}

TEST_F(EngineTest, AsynchronousGoServesTheSkippedBreakFromSlotZero)
{
    m_script->batches.push_back({Exception(kMain, 0x80000003, kBreak)});
    // The empty batch reports no event, so AsyncGo returns false with the thread still running.
    m_script->batches.push_back({}); // runs on
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    m_debug->Go();
    EXPECT_FALSE(m_debug->AsyncGo(50));
    // The key holds the thread ID above the low 8 bits and the slot number in them. An execution
    // break in slot 0 covers the address while the program's own byte is in place there.
    DebugSlot slot = m_script->slots[kMain << 8 | 0];
    EXPECT_TRUE(slot.enabled);
    EXPECT_FALSE(slot.watch);
    EXPECT_EQ(slot.offset, kBreak);
    EXPECT_TRUE(Logged("Async go"));
    EXPECT_TRUE(Logged("Breaks: [01B3:00401002]"));
    // The byte went back in once the thread was past it.
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 1), std::vector<uint8_t>{0xCC});
}

TEST_F(EngineTest, LocalBreaksThenWatchesFillTheFreeSlots)
{
    m_script->selectors[0x30] = DebugSelector();
    m_script->batches.push_back({Trace(kMain, 1, kEntry + 1)});
    Start();
    // Breaks added with true as the last argument are local: they take debug slots instead of a
    // 0xCC byte.
    m_debug->AddBreak(0x30, 0x100, true);
    m_debug->AddBreak(0x30, 0x200, true);
    m_debug->AddWatch(kFlatData, 0x1000, 4);
    // The repeated watch must not use a slot; otherwise slot 3 would hold 0x1000 again instead of
    // 0x2000.
    m_debug->AddWatch(kFlatData, 0x1000, 4);
    m_debug->AddWatch(kFlatData, 0x2000, 2);
    // Two breaks and two watches already fill the four slots, so this watch is left without one.
    m_debug->AddWatch(kFlatData, 0x3000, 1);
    EXPECT_TRUE(Logged("Watch: 01BB:00001000, 4 byte(s)"));
    m_debug->Go();
    const struct {
        uint32_t slot;
        bool watch;
        uint32_t offset;
    } expected[] = {{0, false, 0x100}, {1, false, 0x200}, {2, true, 0x1000}, {3, true, 0x2000}};
    // The recorded changes are searched, not the slots themselves, because the slots are cleared
    // again by the time Go returns. Keeping the enabling changes leaves the order in which the
    // slots were filled.
    std::vector<std::pair<uint32_t, DebugSlot>> armed;
    for (auto& change : m_script->slotChanges)
        if (change.second.enabled)
            armed.push_back(change);
    ASSERT_EQ(armed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(armed[i].first, kMain << 8 | expected[i].slot);
        EXPECT_EQ(armed[i].second.watch, expected[i].watch);
        EXPECT_EQ(armed[i].second.offset, expected[i].offset);
    }
    // The stop cleared every slot again.
    EXPECT_FALSE(m_script->slots[kMain << 8 | 0].enabled);
}

TEST_F(EngineTest, OwnBreakInstructionIsSkipped)
{
    // This 0xCC belongs to the program and no AddBreak knows of it. The engine has no byte to put
    // back, so going on means moving past the instruction, from kEntry + 5 to kEntry + 6.
    m_script->SetBytes(kFlatCode, kEntry + 5, {0xCC});
    m_script->batches.push_back({Exception(kMain, 0x80000003, kEntry + 5)});
    m_script->batches.push_back({Trace(kMain, 1, kEntry + 7)});
    Start();
    m_debug->Go();
    m_debug->Go();
    EXPECT_TRUE(Logged("Skipped breakpoint: 01B3:00401005"));
    EXPECT_EQ(m_script->GetRegister(kMain, ContextField::Eip), kEntry + 6 + 1); // the script's next stop
}

TEST_F(EngineTest, EndingRestoresEveryInsertedByte)
{
    Start();
    m_debug->AddBreak(kFlatCode, kBreak, false);
    m_debug->AddBreak(kFlatCode, kBreak + 2, false);
    m_debug->Stop();
    // Waits at most 200 times 10 ms, about two seconds, so an engine that does not end cannot hang
    // the test.
    for (int i = 0; i < 200 && !m_debug->IsDone(); ++i)
        SleepMilliseconds(10);
    // The three bytes span both breaks and the untouched byte between them.
    EXPECT_EQ(m_script->GetBytes(kFlatCode, kBreak, 3), (std::vector<uint8_t>{0x90, 0x90, 0x90}));
    EXPECT_TRUE(m_script->ended);
}

TEST_F(EngineTest, AContextThatCannotBeReadIsNeverWritten)
{
    Start();
    m_script->SetRegister(kMain, ContextField::Eax, 0x1234);
    TDebugThread* thread = m_debug->LockFindThread(kMain);
    ASSERT_NE(thread, nullptr);
    // Changes only the engine's copy of the register. With the context read made to fail,
    // WriteContext has to give up, or it would send a context whose other registers were never
    // filled; the check of Eip covers those.
    thread->m_eax = 0x5678;
    FailNextCall(Gate::GetThreadContext);
    thread->WriteContext();
    m_debug->UnlockThreads();
    EXPECT_EQ(m_script->GetRegister(kMain, ContextField::Eax), 0x1234u);
    EXPECT_EQ(m_script->GetRegister(kMain, ContextField::Eip), kEntry);
}
