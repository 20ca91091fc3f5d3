/*
 * Checks the environment store that the machine file fills and that process and system handles
 * both reach. The store keeps variables in the order in which they were first set, and a block
 * read returns them as NAME=value texts, each ended by a null, with one more null after the last.
 * The fixture opens one handle of each kind, and tests often change the store through one and read
 * it through the other. The rest covers buffer limits, refused names and handles, and the list
 * handed to a child process.
 */
#include "kernel/child_environment.h"
#include "kernel/environment.h"
#include "kernel/service.h"
#include "tests/common/temp_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The whole block as NAME=value texts, read through a large buffer.
std::vector<std::string> Block(uint16_t handle)
{
    // Filled with 'x' rather than zeros, so that terminators the call does not write are not
    // hidden by the buffer.
    std::vector<char> buffer(4096, 'x');
    EXPECT_TRUE(ReadEnvironment(handle, buffer.data(), static_cast<uint32_t>(buffer.size())));
    std::vector<std::string> texts;
    // Steps over a text and its null: after "B=2" the position moves by 4. An empty text marks the
    // end of the block.
    for (size_t pos = 0; buffer[pos] != '\0'; pos += texts.back().size() + 1)
        texts.emplace_back(&buffer[pos]);
    return texts;
}

// Both handles open on a store that starts from a machine file.
class EnvironmentTest : public TempMachine {
protected:
    void SetUp() override
    {
        // PATH is given twice: the later value wins, but the variable keeps its first place. The
        // key without a name adds no variable.
        UseMachine("env.PATH = c:\\bin\n"
                   "env.B = 2\n"
                   "env.A = 1\n"
                   "env.PATH = c:\\tools\n"
                   "env. = ignored\n");
        CheckHandles();
        ASSERT_TRUE(OpenProcessEnvironment(m_process));
        ASSERT_TRUE(OpenSystemEnvironment(m_system));
    }

    void TearDown() override
    {
        // The handles go back before the base class takes the machine down. EXPECT lets the second
        // close run even if the first one fails.
        EXPECT_TRUE(CloseEnvironment(m_process));
        EXPECT_TRUE(CloseEnvironment(m_system));
        TempMachine::TearDown();
    }

    uint16_t m_process = 0;
    uint16_t m_system = 0;
};

} // namespace

TEST_F(EnvironmentTest, StartsFromTheMachineFileInFirstSetOrder)
{
    EXPECT_EQ(Block(m_process), (std::vector<std::string>{"PATH=c:\\tools", "B=2", "A=1"}));
    EXPECT_EQ(Block(m_system), Block(m_process));
}

TEST_F(EnvironmentTest, BothHandlesShareOneStoreAndKeepTheOrder)
{
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "C", "3"));
    ASSERT_TRUE(SetEnvironmentVariable(m_system, "B", "two"));
    // A value may contain '=', only a name may not. An empty value, as in E below, keeps the
    // variable, unlike a null one.
    ASSERT_TRUE(SetEnvironmentVariable(m_system, "X", "a=b"));
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "E", ""));
    // Names are told apart by case, so this adds a seventh variable and leaves PATH alone.
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "path", "lower"));
    EXPECT_EQ(Block(m_system),
              (std::vector<std::string>{"PATH=c:\\tools", "B=two", "A=1", "C=3", "X=a=b", "E=", "path=lower"}));

    // A null value and a delete both remove; a variable set again goes last.
    ASSERT_TRUE(SetEnvironmentVariable(m_system, "B", nullptr));
    ASSERT_TRUE(DeleteEnvironmentVariable(m_process, "PATH"));
    EXPECT_FALSE(DeleteEnvironmentVariable(m_process, "PATH"));
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "B", "back"));
    EXPECT_EQ(Block(m_process), (std::vector<std::string>{"A=1", "C=3", "X=a=b", "E=", "path=lower", "B=back"}));

    // A new machine file starts the store again.
    UseMachineFile("");
    // The handle opened earlier stays valid and now shows the new, empty store.
    EXPECT_TRUE(Block(m_process).empty());
}

TEST_F(EnvironmentTest, RefusesBadNamesAndHandles)
{
    const char* names[] = {"", "A=B", "=A", nullptr};
    for (const char* name : names)
        EXPECT_FALSE(SetEnvironmentVariable(m_process, name, "v")) << (name ? name : "null");
    uint16_t closed = 0;
    ASSERT_TRUE(OpenProcessEnvironment(closed));
    ASSERT_TRUE(CloseEnvironment(closed));
    EXPECT_FALSE(CloseEnvironment(closed));
    char buffer[8] = "";
    // Covers a number that was never handed out and a handle that has been closed. All four
    // services must refuse both.
    const uint16_t handles[] = {0, closed};
    for (uint16_t h : handles) {
        EXPECT_FALSE(SetEnvironmentVariable(h, "A", "v"));
        EXPECT_FALSE(DeleteEnvironmentVariable(h, "A"));
        EXPECT_FALSE(FindEnvironmentVariable(h, "A", buffer, sizeof buffer));
        EXPECT_FALSE(ReadEnvironment(h, buffer, sizeof buffer));
    }
    // The three variables from the machine file are still the whole store, so none of the refused
    // calls added anything.
    EXPECT_EQ(Block(m_process).size(), 3u);
}

TEST_F(EnvironmentTest, FindIsBoundedByTheBuffer)
{
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "V", "hello"));
    struct Case {
        uint32_t size;
        const char* expected;
    };
    // The size includes the terminator: 5 bytes give "hell" and 6 give all of "hello". A cut value
    // still counts as success.
    const Case cases[] = {{1, ""}, {2, "h"}, {5, "hell"}, {6, "hello"}, {64, "hello"}};
    for (const auto& c : cases) {
        char buffer[80];
        // The byte just behind the permitted size must keep its '#'. The largest size is 64, so
        // that byte is always inside the 80.
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_TRUE(FindEnvironmentVariable(m_system, "V", buffer, c.size)) << c.size;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#') << "wrote past " << c.size;
    }
    char buffer[4] = "abc";
    EXPECT_FALSE(FindEnvironmentVariable(m_system, "V", buffer, 0));
    // The name differs from V only by case and is not found, and a failed search leaves the buffer
    // as it was.
    EXPECT_FALSE(FindEnvironmentVariable(m_system, "v", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(EnvironmentTest, ReadEnvironmentWritesWholeVariablesThatFit)
{
    // The block is "PATH=c:\tools\0B=2\0A=1\0\0": 14 + 4 + 4 + 1 bytes.
    struct Case {
        uint32_t size;
        std::vector<std::string> expected;
    };
    // The final null needs room as well. PATH takes 14 bytes, so it appears from 15 on; the two
    // first need 19, and all three need 23, so 22 still gives two. A variable that does not fit is
    // left out whole.
    const Case cases[] = {
        {1, {}},
        {14, {}},
        {15, {"PATH=c:\\tools"}},
        {22, {"PATH=c:\\tools", "B=2"}},
        {23, {"PATH=c:\\tools", "B=2", "A=1"}},
    };
    for (const auto& c : cases) {
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_TRUE(ReadEnvironment(m_process, buffer, c.size)) << c.size;
        std::vector<std::string> texts;
        for (size_t pos = 0; pos < c.size && buffer[pos] != '\0'; pos += texts.back().size() + 1)
            texts.emplace_back(&buffer[pos]);
        EXPECT_EQ(texts, c.expected) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past " << c.size;
    }
    char buffer[1] = {'#'};
    EXPECT_FALSE(ReadEnvironment(m_process, buffer, 0));
    EXPECT_EQ(buffer[0], '#');
}

TEST_F(EnvironmentTest, ChildGetsTheStorePlusTerminalVariablesOfTheHost)
{
    // The host usually has a HOME too. The count below must stay at one, so the store's value
    // takes the place of the host's.
    ASSERT_TRUE(SetEnvironmentVariable(m_process, "HOME", "c:\\home"));
    std::vector<std::string> child = EnvironmentForChild();
    ASSERT_GE(child.size(), 4u);
    // The store's variables come first and in their own order; anything taken from the host
    // follows them.
    EXPECT_EQ(std::vector<std::string>(child.begin(), child.begin() + 4),
              (std::vector<std::string>{"PATH=c:\\tools", "B=2", "A=1", "HOME=c:\\home"}));
    int homes = 0;
    for (const auto& entry : child) {
        homes += entry.compare(0, 5, "HOME=") == 0;
        EXPECT_NE(entry.compare(0, 6, "SHELL="), 0) << entry;
    }
    EXPECT_EQ(homes, 1);
    for (const char* name : {"TERM", "USER", "LANG", "TZ"}) {
        // A variable the host does not set is skipped, since there is nothing to compare with.
        if (const char* host = std::getenv(name)) {
            EXPECT_NE(std::find(child.begin(), child.end(), std::string(name) + "=" + host), child.end()) << name;
        }
    }
}

TEST_F(EnvironmentTest, FailedOpenGivesNoHandle)
{
    uint16_t handle = 0;
    FailNextCall(Gate::OpenSystemEnvironment);
    EXPECT_FALSE(OpenSystemEnvironment(handle));
    EXPECT_EQ(handle, 0);
}
