/*
 * Answers USB descriptor requests from a model of the attached devices, without any transfer to
 * the hardware. The model is filled by ProbeHost from the host's sysfs files or by ReadFixture
 * from fixture sections, and is reached through Area(). Opening a device copies its entry out of
 * the model into a handle, and control reads are then served from that copy.
 */
#include "kernel/usb.h"

#include "kernel/handle_lookup.h"
#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/service_call.h"
#include "kernel/usb_descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace {

using TBytes = std::vector<uint8_t>;

struct TUsbDevice {
    uint8_t controller = 0, port = 0;
    TBytes device;                    // the device descriptor
    // The index is the configuration number that a request carries in the low byte of its value.
    std::vector<TBytes> configurations; // each with its interfaces and endpoints
};

struct TUsbModel {
    std::vector<TUsbDevice> devices;
};

constexpr const char* kUsbDevices = "/sys/bus/usb/devices";
constexpr size_t kMaxPorts = 32;

// The port path of "2-1.4" as numbers {1, 4}, for sorting a bus's devices.
std::vector<uint64_t> PortPath(const std::string& name)
{
    // Numbers sort where text would not: as text \"1.10\" comes before \"1.4\", but {1, 4} comes
    // before {1, 10}. A hub at {1} precedes the devices behind it.
    std::vector<uint64_t> path;
    size_t position = name.find('-');
    while (position != std::string::npos && position + 1 < name.size()) {
        ++position;
        uint64_t number = 0;
        // The loop relies on the position being moved past the digits. For \"2-1.4\" it then
        // stands on the dot, which the next round steps over.
        if (!ParseHostNumber(name, position, number, 10))
            break;
        path.push_back(number);
        if (position >= name.size() || name[position] != '.')
            break;
    }
    return path;
}

void ProbeHost(const THardwareSource& source, TUsbModel& model)
{
    // The devices of each bus, by port path; interfaces ("1-3:1.0") and root
    // hubs ("usb1") are not devices of a port.
    std::map<uint64_t, std::vector<std::pair<std::vector<uint64_t>, std::string>>> buses;
    for (const auto& name : ListHostFolder(source.HostPath(kUsbDevices))) {
        if (name.find(':') != std::string::npos || name.compare(0, 3, "usb") == 0)
            continue;
        int64_t bus = 0;
        // Bus numbers 1 to 256 become controllers 0 to 255, which is what the 8-bit field can
        // hold.
        if (!ReadHostNumber(source.HostPath(kUsbDevices) + "/" + name + "/busnum", bus) || bus < 1 || bus > 256)
            continue;
        buses[static_cast<uint64_t>(bus)].emplace_back(PortPath(name), name);
    }
    for (auto& [bus, devices] : buses) {
        std::sort(devices.begin(), devices.end());
        // The port is the place in the sorted list, so a device whose descriptors cannot be split
        // still uses up its number and the ones after it do not move. Devices past the 32nd are
        // left out.
        for (size_t port = 0; port < devices.size() && port < kMaxPorts; ++port) {
            std::string text;
            ReadHostFile(source.HostPath(kUsbDevices) + "/" + devices[port].second + "/descriptors", text);
            TUsbDevice device;
            device.controller = static_cast<uint8_t>(bus - 1);
            device.port = static_cast<uint8_t>(port);
            if (SplitUsbDescriptors(reinterpret_cast<const uint8_t*>(text.data()), text.size(), device.device,
                                    device.configurations))
                model.devices.push_back(std::move(device));
        }
    }
}

void ReadFixture(const THardwareSource& source, TUsbModel& model)
{
    for (const auto* section : source.Sections("usb.device")) {
        TFixtureRecord record(*source.fixture, *section);
        TUsbDevice device;
        int64_t controller = 0, port = 0;
        // Port is looked up only if the controller was accepted. A record without a valid place is
        // reported below and not added to the model.
        bool placed = record.Number("controller", controller, 0, 255) && record.Number("port", port, 0, 31);
        const TFixtureField* descriptor = record.Find("device");
        if (descriptor)
            record.ParseBytes(*descriptor, device.device, 255);
        for (const auto* field : record.FindAll("configuration")) {
            device.configurations.emplace_back();
            record.ParseBytes(*field, device.configurations.back(), 0xFFFF);
        }
        if (!placed)
            record.Report("[usb.device] needs its controller (0-255) and port (0-31)");
        record.Finish();
        device.controller = static_cast<uint8_t>(controller);
        device.port = static_cast<uint8_t>(port);
        if (placed)
            model.devices.push_back(std::move(device));
    }
}

THardwareArea<TUsbModel>& Area()
{
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* area = new THardwareArea<TUsbModel>(ProbeHost, ReadFixture);
    return *area;
}

} // namespace

bool OpenUsbDevice(uint8_t controller, uint8_t port, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::OpenUsbDevice))
        return false;
    // Copied inside the callback, so the handle's object does not point into the model. If two
    // entries share a place, the first one is found.
    std::shared_ptr<TUsbDevice> found = Area().With([&](TUsbModel& model) -> std::shared_ptr<TUsbDevice> {
        for (const auto& device : model.devices)
            if (device.controller == controller && device.port == port)
                return std::make_shared<TUsbDevice>(device);
        return nullptr;
    });
    if (!found)
        return NotPresent();
    return StoreHandle(HandleType::kUsbDevice, found, handle);
}

bool ReadUsbControl(uint16_t handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                    uint16_t length, void* buffer, uint16_t& received)
{
    received = 0;
    if (ServiceFails(Gate::ReadUsbControl))
        return false;
    std::shared_ptr<TUsbDevice> device;
    if (!LookupHandle(handle, HandleType::kUsbDevice, device))
        return false;
    // Only GET_DESCRIPTOR with index 0 passes. A null buffer is allowed when length is 0.
    if (requestType != 0x80 || request != 6 || index != 0 || (!buffer && length))
        return HostFailure(EINVAL);
    const TBytes* descriptor = nullptr;
    // The high byte selects the descriptor type and the low byte its number: 0x0201 is type 2,
    // number 1, the second configuration.
    uint8_t type = static_cast<uint8_t>(value >> 8);
    uint8_t number = static_cast<uint8_t>(value);
    if (type == 1 && number == 0)
        descriptor = &device->device;
    else if (type == 2 && number < device->configurations.size())
        descriptor = &device->configurations[number];
    if (!descriptor)
        return HostFailure(EPIPE); // the device stalls a request it cannot answer
    // A shorter length is no error: asking for 9 bytes of a 32-byte configuration returns its
    // first 9, enough to read the total length and ask again.
    received = static_cast<uint16_t>(std::min<size_t>(length, descriptor->size()));
    if (received)
        std::memcpy(buffer, descriptor->data(), received);
    return true;
}

bool CloseUsbDevice(uint16_t handle)
{
    if (ServiceFails(Gate::CloseUsbDevice))
        return false;
    return DropHandle(handle, HandleType::kUsbDevice);
}
