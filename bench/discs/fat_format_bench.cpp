// fat_format_bench IMAGE FIRST COUNT: writes the boot sector of a new FAT32
// partition of COUNT sectors at sector FIRST of the image and has the kernel
// lay out the file system, as MKPART does. bench_format.py times it.
#include "kernel/fat_format.h"
#include "kernel/machine.h"
#include "shell/files/boot_block.h"
#include "shell/files/disc.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fat_format_bench IMAGE FIRST COUNT\n");
        return 2;
    }
    std::string machine = std::string(argv[1]) + ".machine";
    std::ofstream(machine) << "disc.0 = " << argv[1] << "\n";
    UseMachineFile(machine);
    uint32_t first = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    TDisc disc(0);
    uint8_t sector[512];
    BuildBootSector(sector, nullptr, 0, TBootBlock::ForPartition(disc, count));
    bool ok = disc.Write(sector, first, sizeof sector) && FormatFileSystem(0, first, count, "FAT32");
    std::remove(machine.c_str());
    return ok ? 0 : 1;
}
