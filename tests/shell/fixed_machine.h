#pragma once
#include "kernel/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A machine with drive c in a fresh temporary folder and the calendar fixed
// at 2024-03-05 09:05:07; every test starts on it again.
class FixedMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = std::filesystem::temp_directory_path() / ("vorn-shell-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_base / "c" / "Tools");
        Reset();
    }

    void TearDown() override
    {
        UseMachineFile("");
        std::filesystem::remove_all(m_base);
    }

    // Reads the machine file again: the calendar is back at its fixed value.
    void Reset()
    {
        std::ofstream(m_base / "machine") << "drive.c = " << (m_base / "c").string()
                                         << "\nclock = 2024-03-05 09:05:07\nenv.PATH = c:\\bin\n";
        UseMachineFile((m_base / "machine").string());
    }

    std::filesystem::path m_base;
};
