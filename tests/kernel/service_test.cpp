#include "kernel/machine.h"
#include "kernel/machine_file.h"
#include "kernel/service_call.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

TEST(Service, FailNextCallFailsOnceAndOnlyThatGate)
{
    FailNextCall(Gate::OpenFile);
    EXPECT_FALSE(ServiceFails(Gate::CreateFile));
    EXPECT_TRUE(ServiceFails(Gate::OpenFile));
    EXPECT_FALSE(ServiceFails(Gate::OpenFile));
    FailNextCall(Gate::ReadFile);
    ClearFailures();
    EXPECT_FALSE(ServiceFails(Gate::ReadFile));
    EXPECT_STREQ(GateName(Gate::OpenFile), "OpenFile");
}

using Machine = TempMachine;

TEST_F(Machine, ReadsKeysCommentsAndRelativePaths)
{
    UseMachine("# a comment\n"
               "drive.d = disc d  # trailing comment\n"
               "  env.PATH=c:\\bin\n"
               "no equals sign\n"
               "disc.0 = /abs/img\n");
    EXPECT_EQ(MachineValue("env.PATH"), "c:\\bin");
    EXPECT_EQ(MachinePath("drive.d"), (m_base / "disc d").string());
    EXPECT_EQ(MachinePath("disc.0"), "/abs/img");
    EXPECT_EQ(MachineValue("clock", "host"), "host");
    EXPECT_FALSE(HasMachineValue("no equals sign"));
    EXPECT_EQ(MachineValues("env.").size(), 1u);
    UseMachineFile("");
    EXPECT_FALSE(HasMachineValue("env.PATH"));
}
