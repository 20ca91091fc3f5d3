/*
 * Covers what the services have in common: a test hook that makes one call through a gate fail,
 * the reason text a failed call leaves for LastHostError, and the settings read from a machine
 * file. The failure test runs a table of calls to quite different services, so that they are all
 * held to the same rule.
 */
#include "kernel/crc.h"
#include "kernel/keyboard.h"
#include "kernel/keyboard_map.h"
#include "kernel/machine.h"
#include "kernel/machine_file.h"
#include "kernel/sections.h"
#include "kernel/service_call.h"
#include "kernel/signals.h"
#include "kernel/tcp.h"
#include "kernel/time.h"
#include "kernel/waits.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <functional>

TEST(Service, FailNextCallFailsOnceAndOnlyThatGate)
{
    FailNextCall(Gate::OpenFile);
    // Asking about another gate must not use up the failure armed for OpenFile; the first OpenFile
    // check does, and the second passes.
    EXPECT_FALSE(ServiceFails(Gate::CreateFile));
    EXPECT_TRUE(ServiceFails(Gate::OpenFile));
    EXPECT_FALSE(ServiceFails(Gate::OpenFile));
    FailNextCall(Gate::ReadFile);
    // Drops a failure that is armed but not used yet, so it cannot leak into a later test.
    ClearFailures();
    EXPECT_FALSE(ServiceFails(Gate::ReadFile));
    EXPECT_STREQ(GateName(Gate::OpenFile), "OpenFile");
}

// A failed service leaves its reason for LastHostError: a handle that is
// free or of another kind, an argument the kernel refuses, the test hook.
TEST(Service, EveryFailureHasAReason)
{
    uint16_t signal = 0;
    uint32_t section = 0;
    // Real handles, needed to provoke errors: the signal is passed where a wait or a connection is
    // expected, and the section is left without ever being entered.
    ASSERT_TRUE(CreateSignal(signal));
    ASSERT_TRUE(CreateSection(section));
    struct Case {
        const char* call;
        std::function<bool()> fails;
        const char* reason;
    };
    // Each entry returns the result of its service, which has to be false. 2023 is no leap year,
    // so 29 February is refused.
    const Case cases[] = {
        {"SetSignal(0)", [] { return SetSignal(0); }, "Bad file descriptor"},
        {"CloseWait(signal)", [&] { return CloseWait(signal); }, "Bad file descriptor"},
        {"WaitTcpConnected(signal)", [&] { return WaitTcpConnected(signal, 0); }, "Bad file descriptor"},
        {"CalculateCrc32(null)", [] {
             uint32_t crc;
             return CalculateCrc32(0, nullptr, 1, crc);
         }, "Bad address"},
        {"LeaveSection(not held)", [&] { return LeaveSection(section); }, "Operation not permitted"},
        {"CheckDate(2023-02-29)", [] { return CheckDate(2023, 2, 29); }, "Invalid argument"},
        {"SetKeyboardMap(de)", [] { return SetKeyboardMap("de"); }, "Invalid argument"},
        {"CreateSignal(hooked)", [] {
             FailNextCall(Gate::CreateSignal);
             uint16_t other;
             return CreateSignal(other);
         }, "made to fail by the test hook"},
    };
    for (const Case& c : cases) {
        HostFailure(0); // no reason is left over from the case before
        EXPECT_FALSE(c.fails()) << c.call;
        // Read straight after the failing call, before another service can replace the reason.
        EXPECT_STREQ(LastHostError(), c.reason) << c.call;
    }
    EXPECT_TRUE(DeleteSignal(signal));
    EXPECT_TRUE(DeleteSection(section));
}

using Machine = TempMachine;

TEST_F(Machine, ReadsKeysCommentsAndRelativePaths)
{
    // The drive line keeps the space inside "disc d" but loses the blanks before its comment, and
    // the indented key is found without its indentation.
    UseMachine("# a comment\n"
               "drive.d = disc d  # trailing comment\n"
               "  env.PATH=c:\\bin\n"
               "no equals sign\n"
               "disc.0 = /abs/img\n");
    EXPECT_EQ(MachineValue("env.PATH"), "c:\\bin");
    // A relative path is taken from the machine's directory, while an absolute one stays as it is.
    EXPECT_EQ(MachinePath("drive.d"), (m_base / "disc d").string());
    EXPECT_EQ(MachinePath("disc.0"), "/abs/img");
    // The key is not in the file, so the fallback is returned.
    EXPECT_EQ(MachineValue("clock", "host"), "host");
    EXPECT_FALSE(HasMachineValue("no equals sign"));
    EXPECT_EQ(MachineValues("env.").size(), 1u);
    UseMachineFile("");
    EXPECT_FALSE(HasMachineValue("env.PATH"));
}
