// The ptrace debuggee behind the debug services, on a 32-bit target built with
// the tree, and the program list.
#include "kernel/debug.h"
#include "kernel/system_state.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kernel/time.h"
#include "tests/common/temp_machine.h"

namespace {

std::string TargetPath(const std::string& name)
{
    return std::string(VORN_BINARY_DIR) + "/debug_targets/" + name;
}

// Reads "address kind name" entries, with the address in hexadecimal. Line ends do not matter to
// the extraction, so an entry with a field missing would shift those after it. Looking up a name
// that is not there yields address 0.
std::map<std::string, uint32_t> Symbols(const std::string& name)
{
    std::map<std::string, uint32_t> symbols;
    std::ifstream in(TargetPath(name) + ".sym");
    std::string address, kind, symbol;
    while (in >> address >> kind >> symbol)
        symbols[symbol] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    return symbols;
}

class PtraceDebuggee : public TempMachine {
protected:
    void SetUp() override
    {
        UseMachine("drive.c = c\n");
        // Copies the built target onto the machine's drive as raw bytes, so that the debugger can
        // start it by a DOS path.
        std::ifstream in(TargetPath("spinner"), std::ios::binary);
        WriteHost("bin/spin.exe", std::string(std::istreambuf_iterator<char>(in), {}));
        // A newly written file is normally not executable, and the program could not be started
        // without this.
        std::filesystem::permissions(Host("bin/spin.exe"), std::filesystem::perms::owner_all);
        CheckHandles();
    }

    void TearDown() override
    {
        // Zero means no debuggee was started, as in the test of programs that are refused.
        // Otherwise it is ended before the base class cleans up.
        if (m_process) {
            EXPECT_TRUE(EndDebugProcess(m_process));
        }
        TempMachine::TearDown();
    }

    // The next event, waited for at most two seconds.
    bool NextEvent(uint32_t& code, uint32_t& thread, uint8_t* record)
    {
        // 200 tries with 10 ms between them make up the two seconds.
        for (int i = 0; i < 200; ++i) {
            if (GetDebugEvent(m_process, code, thread)) {
                // The record is fetched before the event is cleared, because it belongs to the
                // pending event. Clearing does not resume the thread; that takes
                // ContinueDebugThread.
                GetDebugEventData(m_process, record);
                return ClearDebugEvent(m_process);
            }
            SleepMilliseconds(10);
        }
        return false;
    }

    uint16_t m_process = 0;
};

} // namespace

TEST_F(PtraceDebuggee, StartsStoppedAndIsListedBelowItsDrive)
{
    auto symbols = Symbols("spinner");
    m_process = SpawnProgramForDebug("c:\\bin\\spin.exe", "", "c:\\");
    ASSERT_NE(m_process, 0) << LastHostError();
    uint32_t code = 0, thread = 0;
    uint8_t record[kDebugRecordSize];
    ASSERT_TRUE(NextEvent(code, thread, record));
    ASSERT_EQ(code, static_cast<uint32_t>(DebugEvent::CreateProcess));
    DebugCreateProcessRecord process;
    std::memcpy(&process, record, sizeof process);
    EXPECT_EQ(process.thread, thread);
    // The program has not executed anything yet: it stands at its entry point.
    EXPECT_EQ(process.eip, symbols["_start"]);
    char name[256];
    uint32_t length = 0;
    ASSERT_TRUE(GetModuleName(process.module, name, sizeof name, length));
    EXPECT_STREQ(name, "c:\\bin\\spin.exe");
    // The startup exception follows without a ContinueDebugThread in between.
    ASSERT_TRUE(NextEvent(code, thread, record));
    EXPECT_EQ(code, static_cast<uint32_t>(DebugEvent::Exception));
    EXPECT_EQ(reinterpret_cast<DebugExceptionRecord*>(record)->code, kStartupException);

    // Registers show the flat selectors; the stack reads up to its end only.
    uint8_t context[kThreadContextSize];
    // The context is a plain byte block, so registers are copied out from their offsets.
    ASSERT_TRUE(GetThreadContext(thread, context));
    uint32_t esp = 0;
    uint16_t cs = 0;
    std::memcpy(&esp, context + ContextField::Esp, 4);
    std::memcpy(&cs, context + ContextField::Cs, 2);
    EXPECT_EQ(cs, kFlatCode);
    // One megabyte is more than lies between esp and the stack's end, so the read must come back
    // short but not empty.
    std::vector<uint8_t> stack(0x100000);
    uint32_t done = 0;
    ASSERT_TRUE(ReadDebugMemory(thread, kFlatData, esp, stack.data(), static_cast<uint32_t>(stack.size()), done));
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, stack.size());
    // An unmapped address is no failure: the call succeeds with zero bytes done. An unknown
    // selector, as below, fails the call.
    ASSERT_TRUE(ReadDebugMemory(thread, kFlatData, 0, stack.data(), 16, done));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(ReadDebugMemory(thread, 0x77, esp, stack.data(), 4, done));

    // The thread list names the thread and tells that it is stopped.
    uint32_t slots = 0;
    ASSERT_TRUE(GetThreadSlotCount(slots));
    bool found = false;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        uint8_t info[kThreadInfoSize];
        ASSERT_TRUE(GetThreadInfo(slot, info));
        uint16_t id = 0;
        // Ids in the thread list are 16 bits wide, while the event reports the thread in 32.
        std::memcpy(&id, info + ThreadInfoField::Id, 2);
        if (id != thread)
            continue;
        found = true;
        // Built with a fixed length because "spin.exe" fills all eight characters compared, so no
        // terminator is relied on.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(info + ThreadInfoField::Name), 8), "spin.exe");
        EXPECT_STREQ(reinterpret_cast<char*>(info + ThreadInfoField::State), "Debug");
    }
    EXPECT_TRUE(found);

    // Only programs below the machine's drives are listed.
    uint32_t count = 0;
    ASSERT_TRUE(GetProgramCount(count));
    bool listed = false;
    for (uint32_t slot = 0; slot < count; ++slot) {
        uint16_t program = 0;
        ASSERT_TRUE(GetProgramEntry(slot, name, sizeof name, program));
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(std::string(name).rfind("c:\\", 0), 0u) << name;
        listed = listed || std::strcmp(name, "c:\\bin\\spin.exe") == 0;
    }
    EXPECT_TRUE(listed);

    // Runs on; a write watch on its counter stops it after the write.
    ASSERT_TRUE(SetHardwareWatch(thread, 0, kFlatData, symbols["spins"], 4));
    // A four-byte watch has to start at a multiple of four, so one byte further on is refused. It
    // uses slot 1, which leaves the watch in slot 0 alone.
    EXPECT_FALSE(SetHardwareWatch(thread, 1, kFlatData, symbols["spins"] + 1, 4));
    ASSERT_TRUE(ContinueDebugThread(thread, m_process));
    ASSERT_TRUE(NextEvent(code, thread, record));
    EXPECT_EQ(code, static_cast<uint32_t>(DebugEvent::Trace));
    uint32_t spins = 0;
    ASSERT_TRUE(ReadDebugMemory(thread, kFlatData, symbols["spins"], &spins, 4, done));
    // The processor reports a data watch after the write has happened, so the counter already
    // reads 1.
    EXPECT_EQ(spins, 1u);
}

TEST_F(PtraceDebuggee, ProgramsThatAreNot32BitDoNotStart)
{
    WriteHost("bin/script.exe", "#!/bin/sh\nexit 0\n");
    // Made executable so that the refusal comes from the file's format and not from its
    // permissions; a host shell could run this script.
    std::filesystem::permissions(Host("bin/script.exe"), std::filesystem::perms::owner_all);
    EXPECT_EQ(SpawnProgramForDebug("c:\\bin\\script.exe", "", "c:\\"), 0);
    // A missing file gives the same 0 as one of the wrong format.
    EXPECT_EQ(SpawnProgramForDebug("c:\\bin\\missing.exe", "", "c:\\"), 0);
}
