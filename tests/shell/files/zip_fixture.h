#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/service.h"
#include "shell/files/zip_reader.h"

// A temporary drive C: for archive tests, with the reader's messages
// collected in `messages`.
class ZipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = std::filesystem::temp_directory_path() / ("vorn-zip-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_base / "c");
        std::ofstream(m_base / "machine") << "drive.c = c\n";
        UseMachineFile((m_base / "machine").string());
        m_handles = CountHandles();
    }

    void TearDown() override
    {
        EXPECT_EQ(CountHandles(), m_handles);
        UseMachineFile("");
        ClearFailures();
        std::filesystem::remove_all(m_base);
    }

    // Host path of a file on drive C:.
    std::filesystem::path Host(const std::string& name) const { return m_base / "c" / name; }

    void WriteHost(const std::string& name, const std::string& data) const
    {
        std::filesystem::create_directories(Host(name).parent_path());
        std::ofstream(Host(name), std::ios::binary) << data;
    }

    std::string ReadHost(const std::string& name) const
    {
        std::ifstream in(Host(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void Collect(TUnzip& reader, int, const char* text)
    {
        *static_cast<std::string*>(reader.GetUserData()) += text;
    }

    // Opens the archive with the message callback installed from the start.
    bool OpenWithMessages(TUnzip& reader, const char* path)
    {
        reader.SetLevelCallback(Collect, &messages);
        return reader.Open(path);
    }

    std::filesystem::path m_base;
    std::string messages;
    int m_handles = 0;
};
