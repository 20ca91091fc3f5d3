#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "kernel/crc.h"
#include "kernel/machine.h"
#include "shell/files/disc.h"
#include "shell/files/fat_partitions.h"
#include "shell/files/gpt_disc_partition.h"
#include "shell/files/ide_disc_partition.h"
#include "kernel/little_endian.h"

// Runs the MBR and GPT readers, and a removal and an addition, over disc
// images made from fuzzed bytes: disc 0 is an image of kSectors sectors in
// a temporary folder that is removed when the program ends.
namespace disc_fuzz {

constexpr uint32_t kSectors = 256;

inline const std::filesystem::path& Sandbox()
{
    static const std::filesystem::path base = [] {
        auto path = std::filesystem::temp_directory_path() / ("vorn-discfuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "machine") << "disc.0 = d.img\n";
        UseMachineFile((path / "machine").string());
        std::atexit([] { std::filesystem::remove_all(Sandbox()); });
        static TIdeFat12PartitionFactory fat12;
        static TIdeFat16PartitionFactory fat16;
        static TIdeFat32PartitionFactory fat32;
        return path;
    }();
    return base;
}

// Overwrites the image in place: every image has the same size, and a
// truncation before each write would make the host flush it.
inline void WriteImage(const std::vector<uint8_t>& image)
{
    std::filesystem::path path = Sandbox() / "d.img";
    if (!std::filesystem::exists(path))
        std::ofstream(path, std::ios::binary).close();
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// Records of 1 + 66 bytes: a sector number and the table part of that
// sector (four entries and the signature, from offset 446). The MBR tree is
// read and listed, its first partition removed and a partition added.
inline void RunMbr(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(kSectors * 512);
    for (size_t at = 0; at + 67 <= size; at += 67)
        std::memcpy(image.data() + data[at] * 512ull + 446, data + at + 1, 66);
    WriteImage(image);
    TDisc disc(0);
    {
        TIdeDiscPartition list(&disc);
        for (int i = 0; i < list.GetCount(); ++i)
            list.GetEntry(i)->GetTypeName();
        for (int i = 0; i < list.GetCount(); ++i) {
            if (list.GetEntry(i)->IsUsed()) {
                list.RemovePartition(i);
                break;
            }
        }
    }
    TIdeDiscPartition list(&disc);
    list.AddPartition("FAT12", 8, nullptr, 0);
}

// Makes the CRCs of the header at `lba` right, when its fields allow, so
// that mutations reach the checks behind them.
inline void FixCrcs(std::vector<uint8_t>& image, uint32_t lba)
{
    uint8_t* header = image.data() + lba * 512ull;
    uint64_t array = ReadLe64(header + 72);
    uint64_t bytes = static_cast<uint64_t>(ReadLe32(header + 80)) * 128 / 512 * 512;
    uint32_t crc = 0;
    if (array < kSectors && bytes <= (kSectors - array) * 512) {
        CalculateCrc32(0xFFFFFFFF, image.data() + array * 512, static_cast<uint32_t>(bytes), crc);
        WriteLe32(header + 88, crc);
    }
    uint32_t length = std::min<uint32_t>(ReadLe32(header + 12), 512);
    WriteLe32(header + 16, 0);
    CalculateCrc32(0xFFFFFFFF, header, length, crc);
    WriteLe32(header + 16, crc);
}

// A flag byte (bit 0: make the primary's CRCs right, bit 1: the backup's),
// the primary header (sector 1), the backup header (the last sector), then
// the sectors from 2 on. The table is read, its records listed, a partition
// added and one removed.
inline void RunGpt(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    std::vector<uint8_t> image(kSectors * 512);
    image[450] = 0xEE;
    auto place = [&](size_t from, uint64_t sector, size_t limit) {
        if (size > from)
            std::memcpy(image.data() + sector * 512, data + from, std::min(size - from, limit));
    };
    place(1, 1, 512);
    place(513, kSectors - 1, 512);
    place(1025, 2, (kSectors - 3) * 512ull);
    if (data[0] & 1)
        FixCrcs(image, 1);
    if (data[0] & 2)
        FixCrcs(image, kSectors - 1);
    WriteImage(image);
    TDisc disc(0);
    TGptDiscPartition gpt(&disc);
    gpt.Read();
    for (int i = 0; i < gpt.GetRecordCount(); ++i)
        gpt.GetRecord(i).GetSizeMb();
    if (gpt.AddPartition("EXT4", 4, nullptr, 0))
        gpt.WriteDefault();
    if (gpt.GetRecordCount() > 0)
        gpt.RemovePartition(gpt.GetRecord(0).GetFirstLba());
}

} // namespace disc_fuzz
