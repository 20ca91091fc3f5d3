/*
 * Answers queries about HID devices from a model built on first use, either by listing the host's
 * /sys/bus/hid/devices or from the fixture's "hid.device" records. Each public query first passes
 * its ServiceFails gate, then finds the device by index under the hardware lock and copies the
 * answer out before the lock is released. A missing device, line or item fails through NotPresent.
 * Host devices get no report items, so item queries succeed only with a fixture.
 */
#include "kernel/hid.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/service_call.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

enum TItemKind { kInput, kOutput, kFeature, kItemKinds };

struct THidDevice {
    uint32_t index = 0;
    uint16_t first = 0;
    uint8_t second = 0;
    std::vector<std::string> lines;
    std::map<uint32_t, std::vector<std::string>> items[kItemKinds]; // by report identifier
};

struct THidModel {
    std::vector<THidDevice> devices;
};

constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kMaxReport = 15;
constexpr const char* kHidDevices = "/sys/bus/hid/devices";

// "0003:046D:C52B.0001": bus, vendor, product and instance.
void ProbeHost(const THardwareSource& source, THidModel& model)
{
    // The folder list is sorted, so the indexes given below follow the names and not the order in
    // which the host lists them.
    for (const auto& name : ListHostFolder(source.HostPath(kHidDevices))) {
        uint64_t numbers[4] = {0, 0, 0, 0};
        size_t position = 0;
        bool parsed = true;
        for (int i = 0; i < 4 && parsed; ++i) {
            // Each number but the last must be followed by its separator, and the last must end
            // the name. "0003:046D:C52B.0001" gives 0x0003, 0x046D, 0xC52B and 0x0001; the
            // increment below steps over the separator.
            char separator = i == 3 ? 0 : i == 2 ? '.' : ':';
            parsed = ParseHostNumber(name, position, numbers[i], 16)
                  && (separator ? position < name.size() && name[position] == separator : position == name.size());
            ++position;
        }
        // A name of another form takes no index, so the devices kept are numbered without gaps.
        if (!parsed || model.devices.size() >= kMaxDevices)
            continue;
        THidDevice device;
        device.index = static_cast<uint32_t>(model.devices.size());
        device.first = static_cast<uint16_t>(numbers[3]);
        device.second = static_cast<uint8_t>(numbers[0]);
        std::string uevent;
        // The result is not checked: without a readable uevent the device still gets its
        // identifier line.
        ReadHostFile(source.HostPath(kHidDevices) + "/" + name + "/uevent", uevent, 65536);
        std::istringstream lines(uevent);
        std::string line;
        while (std::getline(lines, line))
            if (line.compare(0, 9, "HID_NAME=") == 0 && line.size() > 9)
                device.lines.push_back(line.substr(9));
        char ids[64];
        std::snprintf(ids, sizeof ids, "Vendor: %04X, Product: %04X", static_cast<unsigned>(numbers[1] & 0xFFFF),
                      static_cast<unsigned>(numbers[2] & 0xFFFF));
        device.lines.push_back(ids);
        model.devices.push_back(std::move(device));
    }
}

void ReadFixture(const THardwareSource& source, THidModel& model)
{
    static const char* const kKeys[kItemKinds] = {"input", "output", "feature"};
    for (const auto* section : source.Sections("hid.device")) {
        TFixtureRecord record(*source.fixture, *section);
        THidDevice device;
        // Without an index a record follows the last device kept: after index 5 comes 6, and the
        // first gets 0. After 63 it would get 64, which the check at the end of the loop drops.
        int64_t value = model.devices.empty() ? 0 : model.devices.back().index + 1;
        if (record.Find("index"))
            record.Number("index", value, 0, kMaxDevices - 1);
        device.index = static_cast<uint32_t>(value);
        int64_t id[2] = {0, 0};
        // The range asked for lets both numbers reach 0xFFFF, but `second` holds 8 bits; a larger
        // value is reported and clears both numbers.
        if (record.Find("id") && record.Numbers("id", id, 2, 0, 0xFFFF) && id[1] > 0xFF) {
            record.Report("the second number of 'id' is 0-255");
            id[0] = id[1] = 0;
        }
        device.first = static_cast<uint16_t>(id[0]);
        device.second = static_cast<uint8_t>(id[1]);
        for (const auto* line : record.FindAll("text"))
            device.lines.push_back(line->value);
        for (int kind = 0; kind < kItemKinds; ++kind)
            for (const auto* field : record.FindAll(kKeys[kind])) {
                int64_t report = 0;
                std::string text;
                // Each field that parses adds one item under its report, and its place in that
                // list is the item number the queries use.
                if (record.ParseNumbers(*field, &report, 1, 0, kMaxReport, &text))
                    device.items[kind][static_cast<uint32_t>(report)].push_back(text);
            }
        record.Finish();
        if (device.index < kMaxDevices)
            model.devices.push_back(std::move(device));
    }
}

THardwareArea<THidModel>& Area()
{
    // Never deleted, because the area's reset callback holds a pointer to it.
    static auto* area = new THardwareArea<THidModel>(ProbeHost, ReadFixture);
    return *area;
}

template <class Use>
bool WithDevice(uint32_t index, Use&& use)
{
    // The first device with the index wins when a fixture gives it twice. `use` must return bool
    // as NotPresent does, and must not keep the reference after the lock is released.
    return Area().With([&](THidModel& model) {
        for (const auto& device : model.devices)
            if (device.index == index)
                return use(device);
        return NotPresent();
    });
}

bool CopyItem(TItemKind kind, uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size)
{
    return WithDevice(device, [&](const THidDevice& d) {
        auto found = d.items[kind].find(report);
        if (found == d.items[kind].end() || item >= found->second.size())
            return NotPresent();
        return CopyToBuffer(found->second[item], text, size);
    });
}

} // namespace

bool GetHidDevice(uint32_t device, uint16_t& first, uint8_t& second)
{
    if (ServiceFails(Gate::GetHidDevice))
        return false;
    return WithDevice(device, [&](const THidDevice& d) {
        first = d.first;
        second = d.second;
        return true;
    });
}

bool GetHidDeviceText(uint32_t device, uint32_t line, char* text, uint32_t size)
{
    if (ServiceFails(Gate::GetHidDeviceText))
        return false;
    return WithDevice(device, [&](const THidDevice& d) {
        return line < d.lines.size() ? CopyToBuffer(d.lines[line], text, size) : NotPresent();
    });
}

bool GetHidInputItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size)
{
    if (ServiceFails(Gate::GetHidInputItem))
        return false;
    return CopyItem(kInput, device, report, item, text, size);
}

bool GetHidOutputItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size)
{
    if (ServiceFails(Gate::GetHidOutputItem))
        return false;
    return CopyItem(kOutput, device, report, item, text, size);
}

bool GetHidFeatureItem(uint32_t device, uint32_t report, uint32_t item, char* text, uint32_t size)
{
    if (ServiceFails(Gate::GetHidFeatureItem))
        return false;
    return CopyItem(kFeature, device, report, item, text, size);
}
