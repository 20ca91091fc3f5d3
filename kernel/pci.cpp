/*
 * Answers PCI queries from a TPciModel, a list of buses and a list of functions, which is filled
 * either from sysfs by ProbeHost or from fixture records by ReadFixture. Area() ties both fillers
 * to the one shared model. A public query passes its own gate first, then looks up its bus or
 * function inside Area().With, and copies fields out while still in there. Ranges, clamping and
 * the choice between interrupt kinds are settled while the model is filled, so the queries decide
 * nothing beyond whether there is an answer.
 */
#include "kernel/pci.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/service_call.h"

#include <algorithm>

namespace {

// A bus whose bridge stays 0, 0, 0 counts as a root bus, so both fillers leave the default alone
// unless they find a real bridge.
struct TPciBus {
    uint8_t number = 0;
    uint8_t bridge[3] = {0, 0, 0}; // bus, device, function
};

// hasMsi and hasMsiX decide whether the MSI queries succeed, while msi and msiX are the 0 or 1
// they hand out. The two can differ: with MSI-X in use, hasMsi is true but msi is 0.
struct TPciFunction {
    uint8_t bus = 0, device = 0, function = 0;
    uint16_t vendorId = 0, deviceId = 0;
    uint8_t classCode = 0, subclass = 0, interface = 0;
    uint8_t irq = 0;
    bool assigned = false;
    bool hasMsi = false, hasMsiX = false; // the queries answer at all
    uint8_t msi = 0, msiVectors = 0, msiX = 0, msiXVectors = 0;
    std::string acpiName;
};

struct TPciModel {
    std::vector<TPciBus> buses;
    std::vector<TPciFunction> functions;
};

constexpr const char* kDevices = "/sys/bus/pci/devices";
constexpr const char* kBuses = "/sys/class/pci_bus";

// Saturates where a plain cast would wrap: 300 becomes 255, not 44.
uint8_t Clamp8(uint64_t value)
{
    return static_cast<uint8_t>(std::min<uint64_t>(value, 0xFF));
}

// "0000:BB:DD.F" of domain 0 -> bus, device, function.
bool ParseAddress(const std::string& name, uint8_t& bus, uint8_t& device, uint8_t& function)
{
    // The fixed layout is checked first, so the parses below start at known offsets:
    // "0000:00:1c.0" has its bus at 5, its device at 8 and its function at 11.
    if (name.size() != 12 || name.compare(0, 5, "0000:") != 0 || name[7] != ':' || name[10] != '.')
        return false;
    size_t position = 5;
    uint64_t b = 0, d = 0, f = 0;
    // The position test demands that both digits were consumed, so a half-numeric field is
    // refused.
    if (!ParseHostNumber(name, position, b, 16) || position != 7)
        return false;
    position = 8;
    if (!ParseHostNumber(name, position, d, 16) || position != 10 || d > 31)
        return false;
    position = 11;
    if (!ParseHostNumber(name, position, f, 16) || position != 12 || f > 7)
        return false;
    // Outputs are written only once all three parts are valid. ProbeHost depends on this to keep
    // zeros for a name that is no address.
    bus = static_cast<uint8_t>(b);
    device = static_cast<uint8_t>(d);
    function = static_cast<uint8_t>(f);
    return true;
}

struct TCapabilities {
    bool msi = false, msiX = false;
    uint8_t msiVectors = 0, msiXVectors = 0;
};

// What the function's configuration space offers: MSI and MSI-X with their
// vector counts. The walk of the capability list is bounded.
TCapabilities ReadCapabilities(const std::string& config)
{
    TCapabilities found;
    // The cast keeps bytes from 0x80 up positive where char is signed. It checks no bounds, so the
    // size tests must come before each use.
    auto byte = [&](size_t offset) { return static_cast<uint8_t>(config[offset]); };
    // A missing or short config ends here with nothing offered, as does a status register whose
    // capability list bit is clear.
    if (config.size() < 0x40 || !(byte(6) & 0x10))
        return found;
    size_t pointer = byte(0x34) & 0xFC;
    // Entries lie behind the 64-byte header and take at least 4 bytes, so 256 bytes hold at most
    // 48 of them; the step limit ends a list that loops. A next pointer of 0 fails the lower bound
    // and ends the walk normally.
    for (int step = 0; step < 48 && pointer >= 0x40 && pointer + 4 <= config.size(); ++step) {
        uint8_t id = byte(pointer);
        uint16_t control = static_cast<uint16_t>(byte(pointer + 2) | byte(pointer + 3) << 8);
        if (id == 0x05) {
            found.msi = true;
            // The field is a power of two: control 0x0086 gives 3, thus 8 vectors. Its largest
            // value, 7, gives 128, which still fits.
            found.msiVectors = static_cast<uint8_t>(1u << ((control >> 1) & 7));
        } else if (id == 0x11) {
            found.msiX = true;
            // The table size is stored less one, so 0x007 means 8 vectors. The largest, 2048, is
            // held as 255.
            found.msiXVectors = Clamp8((control & 0x7FF) + 1u);
        }
        pointer = byte(pointer + 1) & 0xFC;
    }
    return found;
}

void ProbeFunction(const THardwareSource& source, const std::string& name, TPciModel& model)
{
    TPciFunction f;
    if (!ParseAddress(name, f.bus, f.device, f.function))
        return;
    std::string folder = source.HostPath(kDevices) + "/" + name;
    int64_t vendor = 0, device = 0, classWord = 0, irq = 0;
    // Without both ids the function is left out of the model; a failed read of the class or
    // interrupt does not drop it.
    if (!ReadHostNumber(folder + "/vendor", vendor) || !ReadHostNumber(folder + "/device", device))
        return;
    ReadHostNumber(folder + "/class", classWord);
    ReadHostNumber(folder + "/irq", irq);
    f.vendorId = static_cast<uint16_t>(vendor);
    f.deviceId = static_cast<uint16_t>(device);
    // The class word packs three bytes: 0x010802 splits into class 1, subclass 8 and interface 2.
    f.classCode = static_cast<uint8_t>(classWord >> 16);
    f.subclass = static_cast<uint8_t>(classWord >> 8);
    f.interface = static_cast<uint8_t>(classWord);
    // Negative values are turned into 0 before the cast, which would otherwise make them huge and
    // clamp them to 255.
    f.irq = Clamp8(irq < 0 ? 0 : static_cast<uint64_t>(irq));
    f.acpiName = ReadHostLine(folder + "/firmware_node/path");

    std::string config;
    ReadHostFile(folder + "/config", config, 256);
    TCapabilities offered = ReadCapabilities(config);

    // Vectors in use: one file per interrupt number, holding "msi" or "msix".
    std::vector<std::string> vectors = ListHostFolder(folder + "/msi_irqs", 2048);
    // Keeps the lowest number by value, not by name order: 99 wins over 128. UINT64_MAX stays when
    // no file name is a number.
    uint64_t first = UINT64_MAX;
    for (const auto& vector : vectors) {
        size_t position = 0;
        uint64_t number = 0;
        if (ParseHostNumber(vector, position, number, 10))
            first = std::min(first, number);
    }
    bool driverBound = !HostLinkName(folder + "/driver").empty();
    if (!vectors.empty() && first != UINT64_MAX) {
        f.assigned = true;
        f.irq = Clamp8(first);
        // One file's text settles the mode for the whole function.
        bool usesMsiX = ReadHostLine(folder + "/msi_irqs/" + vectors.front()) == "msix";
        // Both queries can answer now: the mode in use gives 1 and its count, the other succeeds
        // with 0 and 0.
        f.hasMsi = f.hasMsiX = true;
        (usesMsiX ? f.msiX : f.msi) = 1;
        (usesMsiX ? f.msiXVectors : f.msiVectors) = Clamp8(vectors.size());
    } else if (f.irq != 0 && driverBound) {
        f.assigned = true; // a line interrupt: the MSI queries answer "none"
    } else {
        // No interrupt is in use, so the answers come from the capability list and `assigned`
        // stays false.
        f.hasMsi = offered.msi;
        f.msi = offered.msi;
        f.msiVectors = offered.msiVectors;
        f.hasMsiX = offered.msiX;
        f.msiX = offered.msiX;
        f.msiXVectors = offered.msiXVectors;
    }
    model.functions.push_back(std::move(f));
}

void ProbeHost(const THardwareSource& source, TPciModel& model)
{
    for (const auto& name : ListHostFolder(source.HostPath(kDevices)))
        ProbeFunction(source, name, model);
    for (const auto& name : ListHostFolder(source.HostPath(kBuses), 256)) {
        // Parsing starts behind "0000:", so "0000:1c" gives bus 28; buses of other domains are
        // skipped.
        size_t position = 5;
        uint64_t number = 0;
        if (name.size() != 7 || name.compare(0, 5, "0000:") != 0 || !ParseHostNumber(name, position, number, 16)
            || position != 7)
            continue;
        TPciBus bus;
        bus.number = static_cast<uint8_t>(number);
        // The bus's device link names the bridge ("0000:00:1c.0") or the host
        // bridge of a root bus ("pci0000:00").
        std::string bridge = HostLinkName(source.HostPath(kBuses) + "/" + name + "/device");
        // The result is ignored on purpose: "pci0000:00" does not parse and leaves the bridge at
        // 0, 0, 0.
        ParseAddress(bridge, bus.bridge[0], bus.bridge[1], bus.bridge[2]);
        model.buses.push_back(bus);
    }
}

void ReadFixture(const THardwareSource& source, TPciModel& model)
{
    for (const auto* section : source.Sections("pci.bus")) {
        TFixtureRecord record(*source.fixture, *section);
        int64_t number = 0, bridge[3] = {0, 0, 0};
        if (!record.Number("number", number, 0, 255))
            record.Report("[pci.bus] needs its number");
        TPciBus bus;
        bus.number = static_cast<uint8_t>(number);
        if (record.Find("bridge") && record.Numbers("bridge", bridge, 3, 0, 255))
            for (int i = 0; i < 3; ++i)
                bus.bridge[i] = static_cast<uint8_t>(bridge[i]);
        record.Finish();
        model.buses.push_back(bus);
    }
    for (const auto* section : source.Sections("pci.function")) {
        TFixtureRecord record(*source.fixture, *section);
        TPciFunction f;
        int64_t address[3] = {0, 0, 0}, value = 0, vectors = 0;
        // The shared range of 0 to 255 suits only the bus, so device and function get their
        // tighter limits here.
        if (!record.Numbers("address", address, 3, 0, 255) || address[1] > 31 || address[2] > 7) {
            record.Report("[pci.function] needs its address: bus (0-255), device (0-31), function (0-7)");
            record.Finish();
            continue;
        }
        f.bus = static_cast<uint8_t>(address[0]);
        f.device = static_cast<uint8_t>(address[1]);
        f.function = static_cast<uint8_t>(address[2]);
        // `value` is reused from key to key, so a field is set only when its own key was read;
        // otherwise it keeps its default.
        if (record.Number("vendor", value, 0, 0xFFFF))
            f.vendorId = static_cast<uint16_t>(value);
        if (record.Number("device", value, 0, 0xFFFF))
            f.deviceId = static_cast<uint16_t>(value);
        if (record.Number("class", value, 0, 0xFFFFFF)) {
            f.classCode = static_cast<uint8_t>(value >> 16);
            f.subclass = static_cast<uint8_t>(value >> 8);
            f.interface = static_cast<uint8_t>(value);
        }
        if (record.Number("irq", value, 0, 255))
            f.irq = static_cast<uint8_t>(value);
        record.Flag("assigned", f.assigned);
        // The key's presence makes the query succeed, whatever its count.
        if (record.Number("msi", vectors, 0, 255)) {
            f.hasMsi = true;
            f.msi = 1;
            f.msiVectors = static_cast<uint8_t>(vectors);
        }
        if (record.Number("msix", vectors, 0, 255)) {
            f.hasMsiX = true;
            f.msiX = 1;
            f.msiXVectors = static_cast<uint8_t>(vectors);
        }
        record.Text("name", f.acpiName);
        record.Finish();
        model.functions.push_back(std::move(f));
    }
    // A bus that holds functions but has no record of its own is a root bus.
    for (const auto& f : model.functions) {
        // Buses added here are seen by the next test, so two functions on bus 3 add it once.
        bool known = std::any_of(model.buses.begin(), model.buses.end(),
                                 [&](const TPciBus& bus) { return bus.number == f.bus; });
        if (!known) {
            TPciBus bus;
            bus.number = f.bus;
            model.buses.push_back(bus);
        }
    }
}

THardwareArea<TPciModel>& Area()
{
    // Built on first use and never deleted, so it stays usable while other statics are destroyed
    // at exit.
    static auto* area = new THardwareArea<TPciModel>(ProbeHost, ReadFixture);
    return *area;
}

// Calls `use` with the function at that address; fails when there is none.
template <class Use>
bool WithFunction(uint8_t bus, uint8_t device, uint8_t function, Use&& use)
{
    // `use` runs inside With and gets a reference into the model, so it must copy what it needs
    // and not keep the reference.
    return Area().With([&](TPciModel& model) {
        for (const auto& f : model.functions)
            if (f.bus == bus && f.device == device && f.function == function)
                return use(f);
        return NotPresent();
    });
}

} // namespace

bool GetPciBusBridge(uint8_t bus, uint8_t& bridgeBus, uint8_t& bridgeDevice, uint8_t& bridgeFunction)
{
    if (ServiceFails(Gate::GetPciBusBridge))
        return false;
    // Searches the buses, not the functions, so an empty bus is found too. The outputs stay
    // untouched when there is no match.
    return Area().With([&](TPciModel& model) {
        for (const auto& b : model.buses)
            if (b.number == bus) {
                bridgeBus = b.bridge[0];
                bridgeDevice = b.bridge[1];
                bridgeFunction = b.bridge[2];
                return true;
            }
        return NotPresent();
    });
}

bool GetPciDeviceId(uint8_t bus, uint8_t device, uint8_t function, uint16_t& vendorId, uint16_t& deviceId)
{
    if (ServiceFails(Gate::GetPciDeviceId))
        return false;
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        vendorId = f.vendorId;
        deviceId = f.deviceId;
        return true;
    });
}

bool GetPciAcpiName(uint8_t bus, uint8_t device, uint8_t function, char* name, uint32_t size)
{
    if (ServiceFails(Gate::GetPciAcpiName))
        return false;
    return WithFunction(bus, device, function,
                        [&](const TPciFunction& f) { return CopyToBuffer(f.acpiName, name, size); });
}

bool GetPciClass(uint8_t bus, uint8_t device, uint8_t function, uint8_t& classCode, uint8_t& subclass)
{
    if (ServiceFails(Gate::GetPciClass))
        return false;
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        classCode = f.classCode;
        subclass = f.subclass;
        return true;
    });
}

bool GetPciProgInterface(uint8_t bus, uint8_t device, uint8_t function, uint8_t& interface)
{
    if (ServiceFails(Gate::GetPciProgInterface))
        return false;
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        interface = f.interface;
        return true;
    });
}

bool GetPciIrq(uint8_t bus, uint8_t device, uint8_t function, uint8_t& irq)
{
    if (ServiceFails(Gate::GetPciIrq))
        return false;
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        irq = f.irq;
        return true;
    });
}

bool IsPciIrqAssigned(uint8_t bus, uint8_t device, uint8_t function)
{
    if (ServiceFails(Gate::IsPciIrqAssigned))
        return false;
    // The failure reason is recorded only when `assigned` is false.
    return WithFunction(bus, device, function, [](const TPciFunction& f) {
        return f.assigned || ReasonFailure("the interrupt is not set up");
    });
}

bool GetPciMsi(uint8_t bus, uint8_t device, uint8_t function, uint8_t& msi, uint8_t& vectors)
{
    if (ServiceFails(Gate::GetPciMsi))
        return false;
    // The outputs are written even when the query then fails; both are 0 in that case. A line
    // interrupt in use ends up here as a failure, even if the function offers MSI.
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        msi = f.msi;
        vectors = f.msiVectors;
        return f.hasMsi || ReasonFailure("no MSI");
    });
}

bool GetPciMsiX(uint8_t bus, uint8_t device, uint8_t function, uint8_t& msiX, uint8_t& vectors)
{
    if (ServiceFails(Gate::GetPciMsiX))
        return false;
    return WithFunction(bus, device, function, [&](const TPciFunction& f) {
        msiX = f.msiX;
        vectors = f.msiXVectors;
        return f.hasMsiX || ReasonFailure("no MSI-X");
    });
}
