/*
 * Queries the kernel for one resource after another and writes each answer as soon as it has it,
 * so the order of the calls is the order of the report. Sizes are shown as whole megabytes plus a
 * five-digit fraction, worked out in integers. The helpers format sizes, split 64-bit addresses
 * and turn processor data into names.
 */
#include "shell/system/info_command.h"

#include "kernel/system_info.h"

#include <cstdio>
#include <cstring>

namespace {

// The map's entries asked at most; the map ends at its first entry of type 0.
constexpr uint32_t kMaxMapEntries = 4096;
constexpr uint32_t kUsableRam = 1;
constexpr int32_t kMegabyte = 1048576;

// The fraction of a megabyte in five decimals, in the 32-bit steps the
// report has always used.
int Fraction(int32_t remainder)
{
    // Multiplying in two steps keeps within 32 bits: a remainder below 1048576 times 1000 still
    // fits, times 100000 would not. Half a megabyte: 524288 * 1000 / 1024 = 512000, then * 100 /
    // 1024 = 50000.
    return remainder * 1000 / 1024 * 100 / 1024;
}

void WriteMegabytes(TCommand& command, TMessage message, int32_t bytes)
{
    int32_t megabytes = bytes / 1024 / 1024;
    // 1572864 bytes give 1 megabyte and a remainder of 524288, so the fraction is 50000.
    command.WriteMessage(message, megabytes, Fraction(bytes - megabytes * kMegabyte));
}

// The halves of a 64-bit value for the "%08lX" of the memory map.
unsigned long High(uint64_t value)
{
    return static_cast<unsigned long>(value >> 32);
}

unsigned long Low(uint64_t value)
{
    return static_cast<unsigned long>(value & 0xFFFFFFFF);
}

const char* VendorName(const char* vendor)
{
    static const char* const kVendors[][2] = {
        {"AMDisbetter!", "AMD K5"}, {"AuthenticAMD", "AMD"}, {"CentaurHauls", "Centaur"},
        {"CyrixInstead", "Cyrix"},  {"GenuineIntel", "Intel"}, {"Geode by NSC", "Geode"},
        {"NexGenDriven", "NexGen"}, {"RiseRiseRise", "Rise"}, {"SiS SiS SiS ", "SiS"},
        {"UMC UMC UMC ", "UMC"},    {"VIA VIA VIA ", "VIA"},
    };
    // The whole text must match, including the blank that ends some of the names. An unknown
    // vendor comes back as the caller's own pointer, so the result is valid only as long as that
    // buffer.
    for (const auto& row : kVendors)
        if (std::strcmp(vendor, row[0]) == 0)
            return row[1];
    return vendor;
}

// The standard names of the CPUID function 1 feature flags; bits 10, 20
// and 30 have none.
const char* const kFeatures[32] = {
    "FPU",  "VME", "DE",   "PSE",   "TSC",  "MSR",  "PAE",  "MCE",   "CX8",  "APIC", nullptr,
    "SEP",  "MTRR", "PGE", "MCA",   "CMOV", "PAT",  "PSE36", "PSN",  "CLFSH", nullptr, "DS",
    "ACPI", "MMX", "FXSR", "SSE",   "SSE2", "SS",   "HTT",  "TM",    nullptr, "PBE",
};

} // namespace

int TInfoCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    WriteMessage(kMemoryMapHead);
    for (uint32_t i = 0; i < kMaxMapEntries; ++i) {
        uint32_t type = 0;
        if (!GetPhysMemoryType(i, type) || type == 0)
            break;
        if (type != kUsableRam)
            continue;
        uint64_t base = 0, size = 0;
        GetPhysMemoryBase(i, base);
        GetPhysMemorySize(i, size);
        // The range is shown with its last byte: base 0x100000 and size 0x100000 end at 0x1FFFFF.
        uint64_t end = base + size - 1;
        WriteMessage(kMemoryRange, High(base), Low(base), High(end), Low(end));
    }
    if (!IsPaePaging())
        WriteMessage(kPaging32);
    else
        WriteMessage(IsLongModePaging() ? kPagingLong : kPagingPae);

    uint64_t freeMemory = 0;
    GetFreePhysicalMemory(freeMemory);
    // Divided in 64 bits because the amount can exceed 4 GB: 5369233408 bytes give 5120 megabytes
    // and a remainder of 524288. The remainder is below one megabyte, so its low half holds all of
    // it.
    int32_t megabytes = static_cast<int32_t>(static_cast<int64_t>(freeMemory) / kMegabyte);
    int32_t remainder = static_cast<int32_t>(Low(freeMemory - static_cast<uint64_t>(megabytes) * kMegabyte));
    WriteMessage(kFreePhysicalMemory, megabytes, Fraction(remainder));

    uint16_t gdt = 0;
    GetFreeGdtEntries(gdt);
    WriteMessage(kFreeGdtEntries, static_cast<int>(gdt));
    uint32_t small = 0, big = 0;
    GetFreeSmallKernelMemory(small);
    WriteMegabytes(*this, kFreeSmallKernelMemory, static_cast<int32_t>(small));
    GetFreeBigKernelMemory(big);
    WriteMegabytes(*this, kFreeBigKernelMemory, static_cast<int32_t>(big));

    char vendor[128] = "";
    uint8_t family = 0;
    uint32_t clock = 0, features = 0;
    GetCpuInfo(vendor, sizeof vendor, family, clock, features);
    char familyName[80];
    switch (family) {
    case 3: std::snprintf(familyName, sizeof familyName, "386"); break;
    case 4: std::snprintf(familyName, sizeof familyName, "486"); break;
    case 5: std::snprintf(familyName, sizeof familyName, "Pentium"); break;
    case 6: std::snprintf(familyName, sizeof familyName, "Pentium Pro"); break;
    // The family number is put before "86", so 15 reads "1586".
    default: std::snprintf(familyName, sizeof familyName, "%d86", family); break;
    }
    // A clock of 0 selects the message that has no clock.
    if (clock != 0)
        WriteMessage(kCpuWithClock, static_cast<int>(clock), familyName, VendorName(vendor));
    else
        WriteMessage(kCpu, familyName, VendorName(vendor));
    WriteMessage(IsGlobalTimer() ? kGlobalTimer : kLocalTimer);

    WriteMessage(kFeatureBits);
    // The bit number is the index into the names, so the null entries must keep their places. A
    // set bit without a name is skipped.
    for (int bit = 0; bit < 32; ++bit)
        if ((features >> bit & 1) && kFeatures[bit]) {
            Write(kFeatures[bit]);
            Write(" ");
        }
    Write("\r\n");
    return 0;
}

// Refuses every option that reaches it, with a message naming the option.
int TInfoCommand::OnOption(const char* name, int, int, const char*, int)
{
    ReportInvalidSwitch(name);
    return kOptionError;
}
