#include "kernel/machine.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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

TEST(Machine, ReadsKeysCommentsAndRelativePaths)
{
    auto dir = std::filesystem::temp_directory_path() / ("vorn-machine-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "machine") << "# a comment\n"
                                      "drive.d = disc d  # trailing comment\n"
                                      "  env.PATH=c:\\bin\n"
                                      "no equals sign\n"
                                      "disc.0 = /abs/img\n";
    UseMachineFile((dir / "machine").string());
    EXPECT_EQ(MachineValue("env.PATH"), "c:\\bin");
    EXPECT_EQ(MachinePath("drive.d"), (dir / "disc d").string());
    EXPECT_EQ(MachinePath("disc.0"), "/abs/img");
    EXPECT_EQ(MachineValue("clock", "host"), "host");
    EXPECT_FALSE(HasMachineValue("no equals sign"));
    EXPECT_EQ(MachineValues("env.").size(), 1u);
    UseMachineFile("");
    EXPECT_FALSE(HasMachineValue("env.PATH"));
    std::filesystem::remove_all(dir);
}
