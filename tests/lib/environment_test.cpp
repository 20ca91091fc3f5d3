/*
 * Exercises two TEnvironment objects, one opened for the process environment and one for the
 * system environment, on a machine whose configuration defines A, B and C. What is set through one
 * object is read back through the other, so the tests depend on both reaching the same variables.
 * Enumeration starts with GetFirst, which loads a fresh list, and goes on with GetNext until it
 * gives null. Find works apart from that list and copies a single value into the caller's buffer.
 */
#include "lib/environment.h"

#include "kernel/service.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// NAME=value of every variable, in the order of enumeration.
std::vector<std::string> Listing(TEnvironment& environment)
{
    std::vector<std::string> texts;
    // The limit of 10000 ends the loop if GetNext failed to reach null, so a broken enumeration
    // shows up as a wrong listing and not as a hang.
    for (TEnvVariable* v = environment.GetFirst(); v && texts.size() < 10000; v = environment.GetNext())
        texts.push_back(std::string(v->GetName()) + "=" + v->GetValue());
    return texts;
}

class TEnvironmentTest : public TempMachine {
protected:
    void SetUp() override
    {
        UseMachine("env.A = 1\nenv.B = 2\nenv.C = 3\n");
        CheckHandles();
        m_process.reset(TEnvironment::OpenProcessEnv());
        m_system.reset(TEnvironment::OpenSystemEnv());
        ASSERT_TRUE(m_process && m_system);
    }

    void TearDown() override
    {
        // Members are destroyed only after TearDown has run, so both environments are released by
        // hand before the base class takes the machine down.
        m_process.reset();
        m_system.reset();
        TempMachine::TearDown();
    }

    std::unique_ptr<TEnvironment> m_process;
    std::unique_ptr<TEnvironment> m_system;
};

} // namespace

TEST_F(TEnvironmentTest, EnumeratesInReverseAndReloadsOnGetFirst)
{
    EXPECT_EQ(Listing(*m_process), (std::vector<std::string>{"C=3", "B=2", "A=1"}));
    EXPECT_EQ(m_process->GetNext(), nullptr);
    EXPECT_EQ(m_process->GetNext(), nullptr);
    m_system->SetVariable("X", "a=b");
    m_system->SetVariable("E", "");
    TEnvVariable* first = m_process->GetFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "E");
    EXPECT_STREQ(first->GetValue(), "");
    TEnvVariable* second = m_process->GetNext();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "X");
    EXPECT_STREQ(second->GetValue(), "a=b");
    m_process->ClearList();
    EXPECT_EQ(m_process->GetNext(), nullptr);
}

TEST_F(TEnvironmentTest, FindCutsTheValueToTheBuffer)
{
    m_process->SetVariable("PATH", "c:\\bin;c:\\tools");
    struct Case {
        const char* name;
        int size;
        int found;
        const char* value;
    };
    // The size counts the terminator: 7 leaves room for the six characters of c:\bin, and 1 for an
    // empty string, which still counts as found. Names match by case, so path does not find PATH.
    const Case cases[] = {
        {"PATH", 128, 1, "c:\\bin;c:\\tools"}, {"PATH", 7, 1, "c:\\bin"}, {"PATH", 1, 1, ""},
        {"path", 128, 0, ""},                  {"B", 2, 1, "2"},          {"NONE", 16, 0, ""},
    };
    for (const auto& c : cases) {
        char buffer[160];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(m_system->Find(c.name, buffer, c.size), c.found) << c.name << " " << c.size;
        EXPECT_STREQ(buffer, c.value);
        EXPECT_EQ(buffer[c.size], '#');
    }
    // With size 0 there is no room even for a terminator, so the call reports 0 for a variable
    // that exists and leaves the buffer alone.
    char untouched[2] = {'#', '#'};
    EXPECT_EQ(m_system->Find("PATH", untouched, 0), 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(TEnvironmentTest, SetReplacesAndNullRemoves)
{
    m_process->SetVariable("B", "two");
    m_process->SetVariable("A", nullptr);
    m_process->DeleteVariable("C");
    m_process->DeleteVariable("missing");
    m_process->SetVariable("", "refused");
    EXPECT_EQ(Listing(*m_system), (std::vector<std::string>{"B=two"}));
}

TEST_F(TEnvironmentTest, ABlockBeyondTheBufferListsWhatFits)
{
    const std::string value(1000, 'v');
    for (int i = 0; i < 20; ++i)
        m_process->SetVariable(("V" + std::to_string(i)).c_str(), value.c_str());
    // The three short variables take 4 bytes each with their terminators, V0 to V9 take 1004 each
    // and V10 to V15 take 1005, together 16082. V16 would bring that to 17087, beyond the block,
    // so the walk in reverse order starts at V15.
    std::vector<std::string> listing = Listing(*m_process);
    // Each variable takes about 1005 bytes of the 16384-byte block.
    ASSERT_EQ(listing.size(), 3u + 16);
    EXPECT_EQ(listing.front(), "V15=" + value);
    EXPECT_EQ(listing.back(), "A=1");
}

TEST_F(TEnvironmentTest, FailedOpenGivesNull)
{
    FailNextCall(Gate::OpenProcessEnvironment);
    EXPECT_EQ(TEnvironment::OpenProcessEnv(), nullptr);
    FailNextCall(Gate::OpenSystemEnvironment);
    EXPECT_EQ(TEnvironment::OpenSystemEnv(), nullptr);
    // A failing kernel call leaves an empty result.
    char buffer[8] = "abc";
    // The buffer holds text beforehand, so the empty string checked below shows that Find wrote to
    // it even though the kernel call failed.
    FailNextCall(Gate::FindEnvironmentVariable);
    EXPECT_EQ(m_process->Find("A", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    FailNextCall(Gate::ReadEnvironment);
    EXPECT_EQ(m_process->GetFirst(), nullptr);
}
