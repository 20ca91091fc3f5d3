#pragma once
#include "kernel/machine.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A temporary machine for a fuzz target's whole run: a fresh folder, made
// the hosted machine by UseMachine (relative values such as "drive.c = c"
// name its subfolders) and removed with the object, which a target keeps
// as a static until the program ends.
class TFuzzMachine {
public:
    TFuzzMachine()
        : m_base(std::filesystem::temp_directory_path() / ("vorn-fuzz-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_base);
    }
    ~TFuzzMachine() { std::filesystem::remove_all(m_base); }
    TFuzzMachine(const TFuzzMachine&) = delete;
    TFuzzMachine& operator=(const TFuzzMachine&) = delete;

    // Writes `lines` as the machine file and makes it the hosted machine.
    void UseMachine(const std::string& lines) const
    {
        std::ofstream(m_base / "machine") << lines;
        UseMachineFile((m_base / "machine").string());
    }

    const std::filesystem::path& GetBase() const { return m_base; }

private:
    std::filesystem::path m_base;
};
