#pragma once
#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A fresh temporary folder as the hosted machine. `UseMachine` writes the
// machine file into the folder, so relative values such as "drive.c = c" name
// its subfolders. TearDown goes back to the built-in machine, drops pending
// failures and removes the folder.
class TempMachine : public ::testing::Test {
protected:
    TempMachine()
        : m_base(std::filesystem::temp_directory_path() / ("vorn-test-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_base);
    }

    void TearDown() override
    {
        if (m_handles >= 0) {
            EXPECT_EQ(CountHandles(), m_handles);
        }
        UseMachineFile("");
        ClearFailures();
        std::filesystem::remove_all(m_base);
    }

    // Writes `lines` as the machine file and makes it the hosted machine.
    void UseMachine(const std::string& lines)
    {
        std::ofstream(m_base / "machine") << lines;
        UseMachineFile((m_base / "machine").string());
    }

    // From here on, TearDown checks that the test gave back every handle it took.
    void CheckHandles() { m_handles = CountHandles(); }

    // Host path of a file on drive C: when the machine maps it to the folder "c".
    std::filesystem::path Host(const std::string& relative) const { return m_base / "c" / relative; }

    void WriteHost(const std::string& relative, const std::string& data) const
    {
        std::filesystem::create_directories(Host(relative).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << data;
    }

    std::string ReadHost(const std::string& relative) const
    {
        std::ifstream in(Host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path m_base;
    int m_handles = -1; // -1: handles are not checked
};
