/*
 * Answers questions about memory, paging, processor, timer and temperature from one model held by
 * Area(). The model is filled either by ProbeHost() from the running host or by ReadFixture() from
 * a described machine, and `host` tells the two apart afterwards. Each service checks its gate,
 * then uses the model inside With(). Free memory and temperature are special: on the host they are
 * read at the time of the call, and the model supplies the fallback and the sensor's path.
 */
#include "kernel/system_info.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/service_call.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// The zero defaults double as the entry that WithRegion() gives for an index past the end.
struct TMemoryRegion {
    uint32_t type = 0;
    uint64_t base = 0, size = 0;
};

// LongMode counts as PAE too: IsPaePaging() succeeds for both Pae and LongMode.
enum class TPaging { Bits32, Pae, LongMode };

// A field that its source does not supply keeps its default. ProbeHost() does not set freeMemory,
// freeGdtEntries, freeSmall, freeBig or globalTimer, so on the host they stay 0 or false.
struct TSystemModel {
    bool host = false; // free memory and temperature are read when asked
    std::vector<TMemoryRegion> regions;
    TPaging paging = TPaging::Bits32;
    uint64_t freeMemory = 0;
    uint16_t freeGdtEntries = 0;
    uint32_t freeSmall = 0, freeBig = 0;
    std::string vendor;
    uint8_t family = 0;
    uint32_t clockMhz = 0, features = 0;
    bool globalTimer = false;
    int32_t temperature = 0;   // fixture: tenths of a degree, 0 = no sensor
    std::string sensor;        // host: a file of millidegrees
};

// Limits both sources: the entries listed from the host's folder and the regions taken from a
// fixture.
constexpr size_t kMaxRegions = 4096;

// The host's names of memory kinds, as the memory map numbers them.
uint32_t MemoryType(const std::string& name)
{
    static const std::pair<const char*, uint32_t> kTypes[] = {
        {"System RAM", 1}, {"Reserved", 2}, {"ACPI Tables", 3}, {"ACPI Non-volatile Storage", 4},
        {"Unusable memory", 5}, {"Persistent Memory", 7},
    };
    for (const auto& [text, type] : kTypes)
        if (name == text)
            return type;
    // A kind that is not in the table counts as reserved, so it is not taken for usable RAM.
    return 2;
}

// Appends to the regions, so it expects a model that has none yet. An entry whose bounds cannot be
// read or are reversed is left out, and those behind it move up an index.
void ProbeMemoryMap(const THardwareSource& source, TSystemModel& model)
{
    const std::string folder = source.HostPath("/sys/firmware/memmap");
    std::vector<std::pair<uint64_t, std::string>> entries;
    for (const auto& name : ListHostFolder(folder, kMaxRegions)) {
        size_t position = 0;
        uint64_t number = 0;
        // Takes names that are a number to their last character. The number goes first in the
        // pair, so that sorting puts 9 before 10, which sorting by name would not.
        if (ParseHostNumber(name, position, number, 10) && position == name.size())
            entries.emplace_back(number, name);
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [number, name] : entries) {
        int64_t start = 0, end = 0;
        if (!ReadHostNumber(folder + "/" + name + "/start", start) || !ReadHostNumber(folder + "/" + name + "/end", end)
            || end < start)
            continue;
        TMemoryRegion region;
        region.type = MemoryType(ReadHostLine(folder + "/" + name + "/type"));
        region.base = static_cast<uint64_t>(start);
        // `end` is the region's last byte, hence the 1: start 0 and end 0x9FFFF give a size of
        // 0xA0000. It is added after the cast, out of reach of signed overflow.
        region.size = static_cast<uint64_t>(end - start) + 1;
        model.regions.push_back(region);
    }
}

void ProbeProcessor(const THardwareSource& source, TSystemModel& model)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        char vendor[13];
        // CPUID function 0 spreads the 12 letters over EBX, EDX and ECX in this order, without a
        // terminator.
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        vendor[12] = 0;
        model.vendor = vendor;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        unsigned family = (a >> 8) & 0xF;
        // The extended family counts only when the base field is full: EAX 0x00800F11 has base 15
        // and extension 8, so the family is 23.
        if (family == 0xF)
            family += (a >> 20) & 0xFF;
        model.family = static_cast<uint8_t>(family);
        model.features = d;
    }
#endif
    std::string text;
    ReadHostFile(source.HostPath("/proc/cpuinfo"), text, 1 << 16);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0)
            continue;
        size_t colon = line.find(':');
        // With nothing but spaces after the colon this is npos, which the test below keeps from
        // the parser. The parser need not reach the end of the line, so 2400.123 gives 2400.
        size_t position = colon == std::string::npos ? line.size() : line.find_first_not_of(' ', colon + 1);
        uint64_t mhz = 0;
        if (position != std::string::npos && ParseHostNumber(line, position, mhz, 10))
            model.clockMhz = static_cast<uint32_t>(std::min<uint64_t>(mhz, UINT32_MAX));
        break;
    }
}

// The processor's sensor: a thermal zone of the package, else a processor
// sensor of hwmon, else the first thermal zone.
std::string FindSensor(const THardwareSource& source)
{
    // The result is a path, not a reading. Both kinds of file hold millidegrees, so
    // GetCpuTemperature() converts them alike; an empty path means that nothing was found.
    const std::string thermal = source.HostPath("/sys/class/thermal");
    std::string first;
    for (const auto& name : ListHostFolder(thermal, 256)) {
        if (name.compare(0, 12, "thermal_zone") != 0)
            continue;
        if (ReadHostLine(thermal + "/" + name + "/type") == "x86_pkg_temp")
            return thermal + "/" + name + "/temp";
        if (first.empty())
            first = thermal + "/" + name + "/temp";
    }
    const std::string hwmon = source.HostPath("/sys/class/hwmon");
    for (const auto& name : ListHostFolder(hwmon, 256)) {
        std::string chip = ReadHostLine(hwmon + "/" + name + "/name");
        if (chip == "coretemp" || chip == "k10temp" || chip == "zenpower" || chip == "cpu_thermal")
            return hwmon + "/" + name + "/temp1_input";
    }
    return first;
}

void ProbeHost(const THardwareSource& source, TSystemModel& model)
{
    model.host = true;
    ProbeMemoryMap(source, model);
    utsname name {};
    if (::uname(&name) == 0 && std::strcmp(name.machine, "x86_64") == 0)
        model.paging = TPaging::LongMode;
    ProbeProcessor(source, model);
    model.sensor = FindSensor(source);
}

// Values from a later section replace those of an earlier one, while regions add up over all
// memory sections. A number that is not accepted leaves the model's value alone, and the limits
// passed to Number() fit each field's type, so the casts lose nothing.
void ReadFixture(const THardwareSource& source, TSystemModel& model)
{
    for (const auto* section : source.Sections("memory")) {
        TFixtureRecord record(*source.fixture, *section);
        for (const auto* field : record.FindAll("region")) {
            int64_t values[3];
            // The three numbers are type, base and size. They share one 64-bit range, so the type
            // is tested again for its 32 bits; a region that fails this or exceeds the limit is
            // dropped.
            if (record.ParseNumbers(*field, values, 3, 0, INT64_MAX) && values[0] <= UINT32_MAX
                && model.regions.size() < kMaxRegions)
                model.regions.push_back({static_cast<uint32_t>(values[0]), static_cast<uint64_t>(values[1]),
                                         static_cast<uint64_t>(values[2])});
        }
        if (const TFixtureField* paging = record.Find("paging")) {
            if (paging->value == "32")
                model.paging = TPaging::Bits32;
            else if (paging->value == "pae")
                model.paging = TPaging::Pae;
            else if (paging->value == "long")
                model.paging = TPaging::LongMode;
            else
                record.Report(*paging, "'paging' is 32, pae or long");
        }
        int64_t value = 0;
        if (record.Number("free", value, 0, INT64_MAX))
            model.freeMemory = static_cast<uint64_t>(value);
        if (record.Number("gdt", value, 0, 0xFFFF))
            model.freeGdtEntries = static_cast<uint16_t>(value);
        if (record.Number("small", value, 0, 0xFFFFFFFF))
            model.freeSmall = static_cast<uint32_t>(value);
        if (record.Number("big", value, 0, 0xFFFFFFFF))
            model.freeBig = static_cast<uint32_t>(value);
        record.Finish();
    }
    for (const auto* section : source.Sections("cpu")) {
        TFixtureRecord record(*source.fixture, *section);
        int64_t value = 0;
        record.Text("vendor", model.vendor);
        if (record.Number("family", value, 0, 255))
            model.family = static_cast<uint8_t>(value);
        if (record.Number("clock", value, 0, 0xFFFFFFFF))
            model.clockMhz = static_cast<uint32_t>(value);
        if (record.Number("features", value, 0, 0xFFFFFFFF))
            model.features = static_cast<uint32_t>(value);
        if (record.Number("temperature", value, INT32_MIN, INT32_MAX))
            model.temperature = static_cast<int32_t>(value);
        if (const TFixtureField* timer = record.Find("timer")) {
            if (timer->value == "global" || timer->value == "local")
                model.globalTimer = timer->value == "global";
            else
                record.Report(*timer, "'timer' is global or local");
        }
        record.Finish();
    }
}

// Made on first use and not deleted, so it stays usable while other static objects are destroyed
// at exit.
THardwareArea<TSystemModel>& Area()
{
    static auto* area = new THardwareArea<TSystemModel>(ProbeHost, ReadFixture);
    return *area;
}

// An index past the end gets an all-zero region and `use` still runs, so a caller that walks the
// map stops at type 0, not at a failure.
template <class Use>
bool WithRegion(uint32_t index, Use&& use)
{
    return Area().With([&](TSystemModel& model) {
        static const TMemoryRegion kEnd;
        return use(index < model.regions.size() ? model.regions[index] : kEnd);
    });
}

} // namespace

bool GetPhysMemoryType(uint32_t index, uint32_t& type)
{
    if (ServiceFails(Gate::GetPhysMemoryType))
        return false;
    return WithRegion(index, [&](const TMemoryRegion& region) {
        type = region.type;
        return true;
    });
}

bool GetPhysMemoryBase(uint32_t index, uint64_t& base)
{
    if (ServiceFails(Gate::GetPhysMemoryBase))
        return false;
    return WithRegion(index, [&](const TMemoryRegion& region) {
        base = region.base;
        return true;
    });
}

bool GetPhysMemorySize(uint32_t index, uint64_t& size)
{
    if (ServiceFails(Gate::GetPhysMemorySize))
        return false;
    return WithRegion(index, [&](const TMemoryRegion& region) {
        size = region.size;
        return true;
    });
}

bool IsPaePaging()
{
    if (ServiceFails(Gate::IsPaePaging))
        return false;
    return Area().With([](TSystemModel& model) {
        // ReasonFailure() returns false, so the right side both records why and yields the failed
        // result.
        return model.paging != TPaging::Bits32 || ReasonFailure("32-bit paging");
    });
}

bool IsLongModePaging()
{
    if (ServiceFails(Gate::IsLongModePaging))
        return false;
    return Area().With([](TSystemModel& model) {
        return model.paging == TPaging::LongMode || ReasonFailure("no 64-bit paging");
    });
}

bool GetFreePhysicalMemory(uint64_t& bytes)
{
    if (ServiceFails(Gate::GetFreePhysicalMemory))
        return false;
    return Area().With([&](TSystemModel& model) {
        bytes = model.freeMemory;
        struct sysinfo info {};
        // The cast comes first because unsigned long can be 32 bits wide: 2097152 units of 4096
        // bytes make 8 GiB. If sysinfo fails, the model's value stands.
        if (model.host && ::sysinfo(&info) == 0)
            bytes = static_cast<uint64_t>(info.freeram) * info.mem_unit;
        return true;
    });
}

bool GetFreeGdtEntries(uint16_t& count)
{
    if (ServiceFails(Gate::GetFreeGdtEntries))
        return false;
    count = Area().With([](TSystemModel& model) { return model.freeGdtEntries; });
    return true;
}

bool GetFreeSmallKernelMemory(uint32_t& bytes)
{
    if (ServiceFails(Gate::GetFreeSmallKernelMemory))
        return false;
    bytes = Area().With([](TSystemModel& model) { return model.freeSmall; });
    return true;
}

bool GetFreeBigKernelMemory(uint32_t& bytes)
{
    if (ServiceFails(Gate::GetFreeBigKernelMemory))
        return false;
    bytes = Area().With([](TSystemModel& model) { return model.freeBig; });
    return true;
}

bool GetCpuInfo(char* vendor, uint32_t size, uint8_t& family, uint32_t& clockMhz, uint32_t& features)
{
    if (ServiceFails(Gate::GetCpuInfo))
        return false;
    return Area().With([&](TSystemModel& model) {
        // The numbers are set before the text is copied, so they are filled in whatever
        // CopyToBuffer() returns.
        family = model.family;
        clockMhz = model.clockMhz;
        features = model.features;
        return CopyToBuffer(model.vendor, vendor, size);
    });
}

bool IsGlobalTimer()
{
    if (ServiceFails(Gate::IsGlobalTimer))
        return false;
    return Area().With([](TSystemModel& model) { return model.globalTimer || ReasonFailure("a local timer"); });
}

bool GetCpuTemperature(int32_t& tenths)
{
    tenths = 0;
    if (ServiceFails(Gate::GetCpuTemperature))
        return false;
    return Area().With([&](TSystemModel& model) {
        // Millidegrees divided by 100 are tenths: 45250 gives 452, the rest cut off.
        int64_t milli = 0;
        if (!model.host)
            tenths = model.temperature;
        else if (!model.sensor.empty() && ReadHostNumber(model.sensor, milli))
            tenths = static_cast<int32_t>(std::clamp<int64_t>(milli / 100, INT32_MIN, INT32_MAX));
        // 0 stands for no sensor, so a reading that comes out as 0 takes this way too.
        return tenths != 0 || ReasonFailure("no temperature sensor");
    });
}
