/*
 * Keeps one model of the ACPI namespace and devices and answers queries on it by index. ProbeHost
 * fills the model from sysfs and ReadFixture fills it from the sections of a fixture; Area holds
 * the model together with both. Each public function first passes its own service gate, then looks
 * up its element inside Area().With and copies the answer out there. An index is a position in the
 * model's lists, so the order in which they are filled is what callers see.
 */
#include "kernel/acpi.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/host_interrupts.h"
#include "kernel/service_call.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

namespace {

struct TAcpiObject {
    std::string name;
    std::vector<std::string> children;
};

// Lowest and highest bound the base address, not the last byte; a range that cannot move has the
// same value in both.
struct TAcpiRange {
    uint32_t lowest = 0, highest = 0, length = 0;
};

// All zero means exclusive, level triggered and active low. The flags are bytes because
// GetAcpiDeviceIrq hands them out as such.
struct TAcpiIrq {
    uint8_t number = 0, sharable = 0, polarity = 0, edge = 0;
};

struct TAcpiDevice {
    std::string name;
    std::vector<TAcpiRange> io, memory;
    std::vector<TAcpiIrq> irqs;
};

struct TAcpiModel {
    // While this is false the name, child and resource queries fail, even if the lists below have
    // entries.
    bool present = false;
    // The host probe leaves this at 0; only a fixture's status sets another value.
    uint32_t state = 0;
    std::vector<TAcpiObject> objects;
    std::vector<TAcpiDevice> devices;
};

constexpr const char* kAcpiDevices = "/sys/bus/acpi/devices";
constexpr const char* kPnpDevices = "/sys/bus/pnp/devices";

// The objects by their namespace paths; the children of an object are the
// last path segments of the objects one level below it.
void ProbeObjects(const THardwareSource& source, TAcpiModel& model)
{
    std::vector<std::string> paths;
    for (const auto& name : ListHostFolder(source.HostPath(kAcpiDevices))) {
        std::string path = ReadHostLine(source.HostPath(kAcpiDevices) + "/" + name + "/path");
        if (!path.empty())
            paths.push_back(path);
    }
    // Sorting comes first because std::unique drops only neighbouring duplicates. It also makes an
    // object's index depend on its path and not on the order of the folder listing.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const auto& path : paths) {
        TAcpiObject object{path, {}};
        for (const auto& other : paths) {
            size_t dot = other.rfind('.');
            // The parent is the path up to the last dot: "\_SB_.PCI0" gives "\_SB_". A path
            // without a dot, such as "\_SB_", belongs to the root "\". The root itself gives an
            // empty parent, which matches nothing as empty paths were left out above.
            std::string parent = dot == std::string::npos ? (other.size() > 1 ? "\\" : "") : other.substr(0, dot);
            // A path directly below the root has no dot to cut at, so its leading backslash is
            // dropped instead: "\_SB_" becomes the child "_SB_".
            if (parent == path && other != path)
                object.children.push_back(dot == std::string::npos ? other.substr(1) : other.substr(dot + 1));
        }
        model.objects.push_back(std::move(object));
    }
}

// One "io 0x3f8-0x3ff" or "mem 0xfed00000-0xfed003ff" line; ranges that do
// not fit the model's widths and disabled ones are left out.
bool ParseRange(const std::string& text, uint64_t limit, TAcpiRange& range)
{
    size_t position = 0;
    uint64_t start = 0, end = 0;
    // ParseHostNumber moves the position past the number, so the dash must stand right there.
    if (!ParseHostNumber(text, position, start) || position >= text.size() || text[position] != '-')
        return false;
    ++position;
    if (!ParseHostNumber(text, position, end) || end < start || end > limit)
        return false;
    if (text.find("disabled", position) != std::string::npos)
        return false;
    // The host lists the range in use, so the base has a single value. "0x3f8-0x3ff" gives 0x3f8
    // for both and a length of 8.
    range.lowest = range.highest = static_cast<uint32_t>(start);
    range.length = static_cast<uint32_t>(end - start + 1);
    // The length needs its own check, since it can exceed the limit when the end does not. I/O
    // 0-0xFFFF has length 0x10000, too wide for 16 bits, and memory 0-0xFFFFFFFF has a length that
    // wraps to 0 in 32 bits; both are refused.
    return range.length != 0 && end - start + 1 <= limit;
}

// Adds one device even when it has no usable resources, so the later devices keep their places.
// The name is "PATH (ID)" when both are known, else whichever there is.
void ProbeDevice(const THardwareSource& source, const std::string& folder, TAcpiModel& model)
{
    TAcpiDevice device;
    std::string id = ReadHostLine(folder + "/id");
    std::string path = ReadHostLine(folder + "/firmware_node/path");
    device.name = path.empty() ? id : id.empty() ? path : path + " (" + id + ")";
    std::string resources;
    ReadHostFile(folder + "/resources", resources, 65536);
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        std::string kind = line.substr(0, line.find(' '));
        // A line of one word has no rest; the size test keeps substr from starting beyond the end
        // of the line, which would throw.
        std::string rest = kind.size() < line.size() ? line.substr(kind.size() + 1) : "";
        TAcpiRange range;
        // The limits follow the public functions, which return I/O ranges in 16 bits and memory
        // ranges in 32.
        if (kind == "io" && ParseRange(rest, 0xFFFF, range)) {
            device.io.push_back(range);
        } else if (kind == "mem" && ParseRange(rest, 0xFFFFFFFF, range)) {
            device.memory.push_back(range);
        } else if (kind == "irq" && rest.find("disabled") == std::string::npos) {
            size_t position = 0;
            uint64_t number = 0;
            if (!ParseHostNumber(rest, position, number))
                continue;
            // The host's interrupt number is translated to the line behind it. Lines above 255 are
            // skipped because the model keeps the number in a byte. Only the trigger mode is taken
            // over; sharable and polarity stay 0.
            THostInterrupt interrupt = FindHostInterrupt(source, number);
            if (interrupt.line > 0xFF)
                continue;
            TAcpiIrq irq;
            irq.number = static_cast<uint8_t>(interrupt.line);
            irq.edge = interrupt.edge;
            device.irqs.push_back(irq);
        }
    }
    model.devices.push_back(std::move(device));
}

void ProbeHost(const THardwareSource& source, TAcpiModel& model)
{
    struct stat info {};
    // The firmware folder decides whether ACPI is there; without it the lists stay empty.
    model.present = ::stat(source.HostPath("/sys/firmware/acpi").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!model.present)
        return;
    ProbeObjects(source, model);
    for (const auto& name : ListHostFolder(source.HostPath(kPnpDevices)))
        ProbeDevice(source, source.HostPath(kPnpDevices) + "/" + name, model);
}

// "NUMBER [sharable] [edge] [high]"; without the words: exclusive, level
// triggered, active low.
bool ParseIrq(TFixtureRecord& record, const TFixtureField& field, TAcpiIrq& irq)
{
    int64_t number = 0;
    std::string rest;
    if (!record.ParseNumbers(field, &number, 1, 0, 255, &rest))
        return false;
    irq.number = static_cast<uint8_t>(number);
    for (const auto& word : FixtureWords(rest)) {
        // "5 sharable high" gives number 5 with sharable and polarity 1 and edge 0. The words for
        // the defaults are accepted but clear nothing, so "edge level" is still edge triggered.
        if (word == "sharable")
            irq.sharable = 1;
        else if (word == "edge")
            irq.edge = 1;
        else if (word == "high")
            irq.polarity = 1;
        else if (word != "exclusive" && word != "level" && word != "low") {
            record.Report(field, "unknown interrupt flag '" + word + "'");
            return false;
        }
    }
    return true;
}

// Each field holds three numbers: lowest base, highest base and length. A field that does not
// parse adds no range, and the following ones move up by one index.
void ReadRanges(TFixtureRecord& record, const char* key, int64_t limit, std::vector<TAcpiRange>& ranges)
{
    for (const auto* field : record.FindAll(key)) {
        int64_t values[3];
        if (record.ParseNumbers(*field, values, 3, 0, limit))
            ranges.push_back({static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]),
                              static_cast<uint32_t>(values[2])});
    }
}

void ReadFixture(const THardwareSource& source, TAcpiModel& model)
{
    for (const auto* section : source.Sections("acpi")) {
        TFixtureRecord record(*source.fixture, *section);
        // An "acpi" section alone is enough to make ACPI present. Objects and devices without such
        // a section are stored but cannot be reached.
        model.present = true;
        const TFixtureField* status = record.Find("status");
        // Signed 64 bits hold the whole range of the unsigned 32-bit state, up to 0xFFFFFFFF.
        int64_t state = 0;
        if (status && status->value == "missing")
            model.present = false;
        else if (status && record.ParseNumbers(*status, &state, 1, 0, 0xFFFFFFFF))
            model.state = static_cast<uint32_t>(state);
        record.Finish();
    }
    for (const auto* section : source.Sections("acpi.object")) {
        TFixtureRecord record(*source.fixture, *section);
        TAcpiObject object;
        record.Text("name", object.name);
        // Children are listed by the fixture itself here and not derived from the paths as in
        // ProbeObjects.
        for (const auto* child : record.FindAll("child"))
            object.children.push_back(child->value);
        record.Finish();
        model.objects.push_back(std::move(object));
    }
    for (const auto* section : source.Sections("acpi.device")) {
        TFixtureRecord record(*source.fixture, *section);
        TAcpiDevice device;
        record.Text("name", device.name);
        ReadRanges(record, "io", 0xFFFF, device.io);
        ReadRanges(record, "memory", 0xFFFFFFFF, device.memory);
        for (const auto* field : record.FindAll("irq")) {
            TAcpiIrq irq;
            if (ParseIrq(record, *field, irq))
                device.irqs.push_back(irq);
        }
        record.Finish();
        model.devices.push_back(std::move(device));
    }
}

THardwareArea<TAcpiModel>& Area()
{
    // Made on first use and never deleted, so it can still be used while other static objects are
    // destroyed at exit.
    static auto* area = new THardwareArea<TAcpiModel>(ProbeHost, ReadFixture);
    return *area;
}

// Calls `use` with the device at `index`.
template <class Use>
bool WithDevice(uint32_t index, Use&& use)
{
    // The device is handed over by reference inside With; `use` has to copy what it needs and must
    // not keep the reference.
    return Area().With([&](TAcpiModel& model) {
        if (!model.present || index >= model.devices.size())
            return NotPresent();
        return use(model.devices[index]);
    });
}

// Element `index` of a device's list.
template <class T, class Use>
bool WithElement(const std::vector<T>& list, uint32_t index, Use&& use)
{
    return index < list.size() ? use(list[index]) : NotPresent();
}

} // namespace

bool GetAcpiStatus(uint32_t& state)
{
    if (ServiceFails(Gate::GetAcpiStatus))
        return false;
    return Area().With([&](TAcpiModel& model) {
        // The state is written even when the function then fails for want of a driver.
        state = model.state;
        return model.present || ReasonFailure("no ACPI driver");
    });
}

bool GetAcpiObjectName(uint32_t object, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetAcpiObjectName))
        return false;
    return Area().With([&](TAcpiModel& model) {
        if (!model.present || object >= model.objects.size())
            return NotPresent();
        return CopyToBuffer(model.objects[object].name, name, size);
    });
}

bool GetAcpiObjectChild(uint32_t object, uint32_t child, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetAcpiObjectChild))
        return false;
    return Area().With([&](TAcpiModel& model) {
        if (!model.present || object >= model.objects.size())
            return NotPresent();
        // Two indexes are checked in turn, the object here and the child in WithElement; either
        // one out of range ends in NotPresent.
        return WithElement(model.objects[object].children, child,
                           [&](const std::string& text) { return CopyToBuffer(text, name, size); });
    });
}

bool GetAcpiDeviceName(uint32_t device, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetAcpiDeviceName))
        return false;
    return WithDevice(device, [&](const TAcpiDevice& d) { return CopyToBuffer(d.name, name, size); });
}

bool GetAcpiDeviceIo(uint32_t device, uint32_t range, uint16_t& lowest, uint16_t& highest, uint16_t& length)
{
    if (ServiceFails(Gate::GetAcpiDeviceIo))
        return false;
    return WithDevice(device, [&](const TAcpiDevice& d) {
        return WithElement(d.io, range, [&](const TAcpiRange& r) {
            // The casts lose nothing: both ways of filling the model hold I/O values to 0xFFFF.
            lowest = static_cast<uint16_t>(r.lowest);
            highest = static_cast<uint16_t>(r.highest);
            length = static_cast<uint16_t>(r.length);
            return true;
        });
    });
}

bool GetAcpiDeviceMemory(uint32_t device, uint32_t range, uint32_t& lowest, uint32_t& highest, uint32_t& length)
{
    if (ServiceFails(Gate::GetAcpiDeviceMemory))
        return false;
    return WithDevice(device, [&](const TAcpiDevice& d) {
        return WithElement(d.memory, range, [&](const TAcpiRange& r) {
            lowest = r.lowest;
            highest = r.highest;
            length = r.length;
            return true;
        });
    });
}

bool GetAcpiDeviceIrq(uint32_t device, uint32_t index, uint8_t& number, uint8_t& sharable, uint8_t& polarity,
                      uint8_t& edge)
{
    if (ServiceFails(Gate::GetAcpiDeviceIrq))
        return false;
    return WithDevice(device, [&](const TAcpiDevice& d) {
        // The outputs are written only when the device and the interrupt both exist.
        return WithElement(d.irqs, index, [&](const TAcpiIrq& irq) {
            number = irq.number;
            sharable = irq.sharable;
            polarity = irq.polarity;
            edge = irq.edge;
            return true;
        });
    });
}
