/*
 * Compares the memory map, paging mode, processor data and free-memory figures with two sources: a
 * fixture text that states the values outright, and a small tree of files laid out like Linux's
 * proc and sys. Three helpers flatten the answers into short strings, so that one comparison
 * covers a whole report. With hardware set to none the same calls have to give empty or zero
 * answers.
 */
#include "kernel/system_info.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Walks the regions from index 0 until a call fails or gives type 0. The bound of 100 ends the
// loop even when no end is reported.
std::string MemoryMap()
{
    std::string text;
    for (uint32_t i = 0; i < 100; ++i) {
        uint32_t type = 0;
        uint64_t base = 0, size = 0;
        if (!GetPhysMemoryType(i, type) || type == 0)
            break;
        GetPhysMemoryBase(i, base);
        GetPhysMemorySize(i, size);
        text += std::to_string(type) + ":" + std::to_string(base) + "+" + std::to_string(size) + " ";
    }
    return text;
}

std::string Processor()
{
    // Room for seven characters and the terminator, so the fixture's GenuineIntel is expected back
    // as Genuine.
    char vendor[8];
    uint8_t family = 0;
    uint32_t clock = 0, features = 0;
    int32_t temperature = 0;
    bool sensor = GetCpuTemperature(temperature);
    if (!GetCpuInfo(vendor, sizeof vendor, family, clock, features))
        return "failed";
    return std::string(vendor) + " " + std::to_string(family) + " " + std::to_string(clock) + " "
         + std::to_string(features) + (IsGlobalTimer() ? " global" : " local")
         + (sensor ? " " + std::to_string(temperature) : " -");
}

std::string Paging()
{
    return !IsPaePaging() ? "32" : IsLongModePaging() ? "long" : "pae";
}

class SystemInfoTest : public HardwareMachine {};

TEST_F(SystemInfoTest, Fixture)
{
    UseFixture("[memory]\nregion = 1 0 0x9FC00\nregion = 2 0x9FC00 0x400\nregion = 1 0x100000 0x1FF00000\n"
               "paging = pae\nfree = 1572864\ngdt = 300\nsmall = 1048576\nbig = 0\n"
               "[cpu]\nvendor = GenuineIntel\nfamily = 6\nclock = 2400\nfeatures = 0x1\ntimer = global\n"
               "temperature = -5\n");
    EXPECT_EQ(MemoryMap(), "1:0+654336 2:654336+1024 1:1048576+535822336 ");
    EXPECT_EQ(Paging(), "pae");
    EXPECT_EQ(Processor(), "Genuine 6 2400 1 global -5");
    uint64_t free = 0;
    uint16_t gdt = 0;
    // big starts at 7 so that the expected 0 proves the call wrote it.
    uint32_t small = 0, big = 7;
    EXPECT_TRUE(GetFreePhysicalMemory(free));
    EXPECT_TRUE(GetFreeGdtEntries(gdt));
    EXPECT_TRUE(GetFreeSmallKernelMemory(small));
    EXPECT_TRUE(GetFreeBigKernelMemory(big));
    EXPECT_EQ(free, 1572864u);
    EXPECT_EQ(gdt, 300);
    EXPECT_EQ(small, 1048576u);
    EXPECT_EQ(big, 0u);

    UseMachine("hardware = none\n");
    EXPECT_EQ(MemoryMap(), "");
    EXPECT_EQ(Paging(), "32");
    // GetCpuInfo still succeeds here, with an empty vendor and zeros; a refusal would read
    // "failed".
    EXPECT_EQ(Processor(), " 0 0 0 local -");
}

TEST_F(SystemInfoTest, HostTree)
{
    auto region = [&](const char* name, const char* start, const char* end, const char* type) {
        WriteRoot(std::string("sys/firmware/memmap/") + name + "/start", start);
        WriteRoot(std::string("sys/firmware/memmap/") + name + "/end", end);
        WriteRoot(std::string("sys/firmware/memmap/") + name + "/type", type);
    };
    region("0", "0x0\n", "0x9fbff\n", "System RAM\n");
    // Sorted as text, 10 would come before 2; the expected map has it last, in order of address.
    region("10", "0x100000000\n", "0x63fffffff\n", "System RAM\n");
    region("2", "0x9fc00\n", "0xfffff\n", "Reserved\n");
    region("3", "0x200\n", "0x100\n", "System RAM\n"); // ends before it starts: left out
    WriteRoot("proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2596.120\n");
    WriteRoot("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    WriteRoot("sys/class/thermal/thermal_zone0/temp", "27800\n");
    WriteRoot("sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n");
    WriteRoot("sys/class/thermal/thermal_zone1/temp", "-450\n");
    UseHostRoot();
    // An end is the region's last byte, so the size is end - start + 1: 0xfffff - 0x9fc00 + 1 =
    // 394240.
    EXPECT_EQ(MemoryMap(), "1:0+654336 2:654336+394240 1:4294967296+22548578304 ");
    uint8_t family = 0;
    uint32_t clock = 0, features = 0;
    char vendor[16];
    EXPECT_TRUE(GetCpuInfo(vendor, sizeof vendor, family, clock, features));
    EXPECT_EQ(clock, 2596u);
    int32_t temperature = 0;
    EXPECT_TRUE(GetCpuTemperature(temperature));
    // -450 thousandths of a degree are -4.5 tenths; the acpitz zone would have given 278.
    EXPECT_EQ(temperature, -4); // the package sensor, truncated toward zero
}

} // namespace
