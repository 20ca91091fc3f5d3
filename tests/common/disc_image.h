#pragma once
#include "tests/common/temp_machine.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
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

    void WriteImage(const std::string& name, uint64_t sector, const std::vector<uint8_t>& data)
    {
        std::fstream out(m_base / name, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(sector * 512));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
};
