#pragma once
#include "tests/common/temp_machine.h"

#include <filesystem>
#include <fstream>
#include <string>

// A machine whose hardware is a fixture text, or a prepared host tree in the
// folder "root" that stands for the host's "/".
class HardwareMachine : public TempMachine {
protected:
    // `more` adds machine lines ("drive.c = c\n").
    void UseFixture(const std::string& text, const std::string& more = "")
    {
        std::ofstream(m_base / "fixture.hw") << text;
        UseMachine("hardware = fixture.hw\n" + more);
    }

    void UseHostRoot() { UseMachine("hardware = host\nhardware.root = root\n"); }

    // Writes a file of the host tree ("sys/bus/pci/devices/0000:00:00.0/vendor").
    void WriteRoot(const std::string& path, const std::string& data)
    {
        auto file = m_base / "root" / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << data;
    }

    // A symbolic link of the host tree to `target`.
    void LinkRoot(const std::string& path, const std::string& target)
    {
        auto link = m_base / "root" / path;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(target, link);
    }
};
