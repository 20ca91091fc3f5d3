#pragma once
#include "tests/common/temp_machine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Disc images in the temporary machine folder: sparse files of whole
// sectors, read and written by sector from the host side.
class DiscImageTest : public TempMachine {
protected:
    std::filesystem::path MakeImage(const std::string& name, uint64_t sectors)
    {
        std::filesystem::path path = m_base / name;
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, sectors * 512);
        return path;
    }

    std::vector<uint8_t> ReadImage(const std::string& name, uint64_t sector, size_t count = 1)
    {
        std::vector<uint8_t> data(count * 512);
        std::ifstream in(m_base / name, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(sector * 512));
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return data;
    }

    // The exit code of a reference tool (bounded in time), its output kept
    // for ToolOutput.
    int Tool(const std::string& command)
    {
        std::string full = "timeout 60 " + command + " >" + (m_base / "tool.out").string() + " 2>&1";
        return std::system(full.c_str());
    }

    std::string ToolOutput()
    {
        std::ifstream in(m_base / "tool.out");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // fsck.fat -n on a copy of `count` sectors from `first` (0 when clean).
    int CheckFat(const std::string& name, uint64_t first, uint64_t count)
    {
        std::string part = (m_base / "fat.part").string();
        std::string copy = "dd if=" + ImagePath(name) + " of=" + part + " bs=512 skip=" + std::to_string(first) +
                           " count=" + std::to_string(count) + " conv=sparse status=none";
        int copied = Tool(copy);
        return copied != 0 ? copied : Tool("fsck.fat -n " + part);
    }

    std::string ImagePath(const std::string& name) const { return (m_base / name).string(); }

    void WriteImage(const std::string& name, uint64_t sector, const std::vector<uint8_t>& data)
    {
        std::fstream out(m_base / name, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(sector * 512));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
};
