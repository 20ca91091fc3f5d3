#pragma once
#include "shell/files/disc.h"
#include "shell/files/fat_partitions.h"
#include "shell/files/ide_disc_partition.h"
#include "shell/files/ide_partition_table.h"
#include "tests/common/disc_image.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A disc image "d.img" as disc 0 with the three FAT partition types
// registered, and helpers that write MBR tables by hand and read back what
// the Linux tools see.
class MbrTest : public DiscImageTest {
protected:
    void SetUp() override
    {
        m_factories.push_back(std::make_unique<TIdeFat12PartitionFactory>());
        m_factories.push_back(std::make_unique<TIdeFat16PartitionFactory>());
        m_factories.push_back(std::make_unique<TIdeFat32PartitionFactory>());
    }

    void TearDown() override
    {
        m_factories.clear();
        DiscImageTest::TearDown();
    }

    void MakeDisc(uint64_t sectors, const std::string& keys = "")
    {
        MakeImage("d.img", sectors);
        UseMachine("disc.0 = d.img\n" + keys);
    }

    struct Entry {
        uint8_t type;
        uint32_t start; // relative, as stored
        uint32_t count;
    };

    // Writes a table sector with these entries in slots 0 onwards (no CHS,
    // so the sector fields count) and the signature.
    void WriteTable(uint64_t sector, const std::vector<Entry>& entries, bool signature = true)
    {
        std::vector<uint8_t> data(512);
        for (size_t slot = 0; slot < entries.size(); ++slot) {
            uint8_t* e = data.data() + 446 + 16 * slot;
            e[4] = entries[slot].type;
            for (int i = 0; i < 4; ++i) {
                e[8 + i] = static_cast<uint8_t>(entries[slot].start >> (8 * i));
                e[12 + i] = static_cast<uint8_t>(entries[slot].count >> (8 * i));
            }
        }
        if (signature) {
            data[510] = 0x55;
            data[511] = 0xAA;
        }
        WriteImage("d.img", sector, data);
    }

    // "start count type" of each partition partx finds, one a line; the
    // extended partition itself included.
    std::string Partx()
    {
        if (Tool("partx --show --noheadings --output START,SECTORS,TYPE " + ImagePath("d.img")) != 0)
            return "partx failed: " + ToolOutput();
        std::istringstream in(ToolOutput());
        std::string line, out;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string start, count, type;
            fields >> start >> count >> type;
            out += start + " " + count + " " + type + "\n";
        }
        return out;
    }

    // "start count type" of the used partitions of the model's list.
    static std::string Listed(const TIdeDiscPartition& list)
    {
        std::string out;
        for (int i = 0; i < list.GetCount(); ++i) {
            TPartition* p = list.GetEntry(i);
            if (!p->IsUsed())
                continue;
            char type[8];
            std::snprintf(type, sizeof type, "0x%x", static_cast<TIdePartition*>(p)->GetType());
            out += std::to_string(p->GetStart()) + " " + std::to_string(p->GetCount()) + " " + type + "\n";
        }
        return out;
    }

    // The used partitions of disc 0 as a new command reads them.
    std::string ReadBack()
    {
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        return Listed(list);
    }

    // What partx sees, without the extended partitions.
    std::string PartxPartitions()
    {
        std::string seen;
        std::istringstream lines(Partx());
        for (std::string line; std::getline(lines, line);)
            if (line.find("0xf") == std::string::npos)
                seen += line + "\n";
        return seen;
    }

    std::vector<uint8_t> BootCode() const
    {
        std::vector<uint8_t> code(446);
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<uint8_t>(i * 3);
        return code;
    }

    // Adds a partition of `sectors` on disc 0 as MKPART does; 1 on success.
    int Add(const char* fileSystem, uint64_t sectors)
    {
        TDisc disc(0);
        TIdeDiscPartition list(&disc);
        std::vector<uint8_t> code = BootCode();
        return list.AddPartition(fileSystem, sectors, code.data(), static_cast<int>(code.size()));
    }

    std::vector<std::unique_ptr<TIdeFsPartitionFactory>> m_factories;
};
