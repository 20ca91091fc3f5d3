/*
 * Builds a list of serial ports, from the host's tty folder or from the fixture's sections, and
 * answers questions about a port by its position in that list. ProbeHost and ReadFixture fill the
 * model that Area holds. The queries for a single port pass their gate and run a small lambda
 * through WithPort, which copies fields out and tells whether the port is of the kind asked for.
 * Port numbers are positions in the vector, so the order in which ports are added decides them.
 */
#include "kernel/com_ports.h"

#include "kernel/hardware_source.h"
#include "kernel/host_files.h"
#include "kernel/host_interrupts.h"
#include "kernel/service_call.h"

#include <algorithm>

namespace {

// The kind flags are independent: a fixture port may set several, while a port probed on the host
// has exactly one. Values of a kind that is not set stay 0.
struct TComPort {
    bool isModule = false, isUart = false, isUsb = false, isCdc = false, serialBus = false;
    uint32_t module = 0, modulePort = 0;
    uint8_t irq = 0;
    uint16_t base = 0;
    uint32_t maxBaud = 0;
    uint16_t usbType = 0;
    uint16_t vendorId = 0, productId = 0;
};

struct TComModel {
    std::vector<TComPort> ports;
};

constexpr const char* kTty = "/sys/class/tty";
// Matches the 8-bit index of the queries, which reaches ports 0 to 255.
constexpr size_t kMaxPorts = 256;

// The names "ttyS0", "ttyS1", ... "ttyS10" of one prefix among the tty
// folder's names, in numeric order.
std::vector<std::string> TtyNames(const std::vector<std::string>& ttys, const std::string& prefix)
{
    // Sorting by the number first puts ttyS2 before ttyS10, which sorting by name would reverse.
    std::vector<std::pair<uint64_t, std::string>> numbered;
    for (const auto& name : ttys) {
        // Parsing starts behind the prefix and has to end at the end of the name, so "ttyS1" is
        // taken and "ttyS1x" is not.
        size_t position = prefix.size();
        uint64_t number = 0;
        if (name.compare(0, prefix.size(), prefix) == 0 && ParseHostNumber(name, position, number, 10)
            && position == name.size())
            numbered.emplace_back(number, name);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> names;
    for (auto& entry : numbered)
        names.push_back(std::move(entry.second));
    return names;
}

// A hexadecimal identifier of the USB device (idVendor, bcdDevice).
uint16_t Number16(const std::string& path)
{
    // A file that cannot be read gives 0; a larger value keeps its low 16 bits.
    int64_t value = 0;
    return ReadHostNumber(path, value, 16) ? static_cast<uint16_t>(value) : 0;
}

// The USB serial chip by its host driver and the device's release number.
uint16_t UsbSerialType(const std::string& driver, uint16_t release, uint16_t vendorId)
{
    // Release 0x400 gives 0x103, and anything below 0x200 gives 0x101. A release not listed, such
    // as 0x600, gives 0x100: the family without a model.
    if (driver == "ftdi_sio")
        return release < 0x200 ? 0x101 : release == 0x200 ? 0x102 : release == 0x400 ? 0x103
             : release == 0x500 ? 0x104 : 0x100;
    if (driver == "pl2303")
        return release == 0x300 ? 0x202 : 0x201;
    if (driver == "mct_u232")
        return vendorId == 0x050D ? 0x302 : 0x301;
    // The port still counts as a USB adapter, so GetComUsbType succeeds with type 0.
    return 0;
}

void ProbeHost(const THardwareSource& source, TComModel& model)
{
    const std::string tty = source.HostPath(kTty) + "/";
    const std::vector<std::string> ttys = ListHostFolder(source.HostPath(kTty));
    for (const auto& name : TtyNames(ttys, "ttyS")) {
        int64_t type = 0, irq = 0, base = 0, clock = 0;
        // Type 0 is a placeholder the host keeps for a port that is not there.
        if (!ReadHostNumber(tty + name + "/type", type) || type == 0)
            continue;
        // The results of these three reads are not checked: a port with a valid type is listed
        // even if its other values cannot be read.
        ReadHostNumber(tty + name + "/irq", irq);
        ReadHostNumber(tty + name + "/port", base);
        ReadHostNumber(tty + name + "/uartclk", clock);
        TComPort port;
        port.isUart = true;
        // A negative interrupt is looked up as 0, and a line above 255 is stored as 255 to fit the
        // field.
        port.irq = static_cast<uint8_t>(std::min<uint64_t>(FindHostInterrupt(source, irq < 0 ? 0 : irq).line, 0xFF));
        port.base = static_cast<uint16_t>(base);
        // A UART divides its clock by 16 at the fastest setting: 1843200 Hz gives 115200 baud. A
        // negative clock counts as 0.
        port.maxBaud = static_cast<uint32_t>(std::max<int64_t>(clock, 0) / 16);
        model.ports.push_back(port);
    }
    // A USB port's tty device sits below the interface, which sits below the
    // USB device with its identifiers.
    for (const auto& name : TtyNames(ttys, "ttyUSB")) {
        // The host follows the `device` link before it applies "..", so this path must not be
        // shortened as text.
        std::string device = tty + name + "/device/../..";
        TComPort port;
        port.isUsb = true;
        port.usbType = UsbSerialType(HostLinkName(tty + name + "/device/driver"), Number16(device + "/bcdDevice"),
                                     Number16(device + "/idVendor"));
        model.ports.push_back(port);
    }
    for (const auto& name : TtyNames(ttys, "ttyACM")) {
        // One level less than for ttyUSB, because here the `device` link leads straight to the
        // interface.
        std::string device = tty + name + "/device/..";
        TComPort port;
        port.isCdc = true;
        port.vendorId = Number16(device + "/idVendor");
        port.productId = Number16(device + "/idProduct");
        model.ports.push_back(port);
    }
    // The ports added last are cut, so CDC ports go first and the UARTs keep their numbers.
    if (model.ports.size() > kMaxPorts)
        model.ports.resize(kMaxPorts);
}

void ReadFixture(const THardwareSource& source, TComModel& model)
{
    for (const auto* section : source.Sections("com.port")) {
        TFixtureRecord record(*source.fixture, *section);
        TComPort port;
        // Shared by all the fields below; each block reads it only after its own field was parsed.
        int64_t values[3] = {0, 0, 0};
        if (record.Numbers("module", values, 2, 0, 0xFFFFFFFF)) {
            port.isModule = true;
            port.module = static_cast<uint32_t>(values[0]);
            port.modulePort = static_cast<uint32_t>(values[1]);
        }
        const TFixtureField* uart = record.Find("uart");
        // The parser's range has to admit a 32-bit baud rate, so the narrower limits of IRQ and
        // base are checked separately below.
        if (uart && record.ParseNumbers(*uart, values, 3, 0, 0xFFFFFFFF)) {
            if (values[0] > 0xFF || values[1] > 0xFFFF) {
                // Only the UART part is refused; the port is still added and keeps its number.
                record.Report(*uart, "'uart' is IRQ (0-255), base (0-0xFFFF) and maximum baud rate");
            } else {
                port.isUart = true;
                port.irq = static_cast<uint8_t>(values[0]);
                port.base = static_cast<uint16_t>(values[1]);
                port.maxBaud = static_cast<uint32_t>(values[2]);
            }
        }
        if (record.Numbers("usb", values, 1, 0, 0xFFFF)) {
            port.isUsb = true;
            port.usbType = static_cast<uint16_t>(values[0]);
        }
        if (record.Numbers("cdc", values, 2, 0, 0xFFFF)) {
            port.isCdc = true;
            port.vendorId = static_cast<uint16_t>(values[0]);
            port.productId = static_cast<uint16_t>(values[1]);
        }
        record.Flag("serialbus", port.serialBus);
        record.Finish();
        // A section without any of the known fields also adds a port and so takes up a number.
        if (model.ports.size() < kMaxPorts)
            model.ports.push_back(port);
    }
}

THardwareArea<TComModel>& Area()
{
    static auto* area = new THardwareArea<TComModel>(ProbeHost, ReadFixture);
    return *area;
}

template <class Use>
bool WithPort(uint8_t index, Use&& use)
{
    // The index is tested first, so `use` never sees a missing port. An index past the end and a
    // port of another kind both end in NotPresent.
    return Area().With([&](TComModel& model) {
        return (index < model.ports.size() && use(model.ports[index])) || NotPresent();
    });
}

} // namespace

bool GetComPortCount(uint16_t& count)
{
    // Cleared before the gate, so a refused call leaves 0.
    count = 0;
    if (ServiceFails(Gate::GetComPortCount))
        return false;
    count = Area().With([](TComModel& model) { return static_cast<uint16_t>(model.ports.size()); });
    return true;
}

bool GetComModulePort(uint8_t port, uint32_t& module, uint32_t& modulePort)
{
    if (ServiceFails(Gate::GetComModulePort))
        return false;
    // The outputs are written before the kind is known: a port of another kind sets them to 0 and
    // the call fails, while an index past the end leaves them untouched.
    return WithPort(port, [&](const TComPort& p) {
        module = p.module;
        modulePort = p.modulePort;
        return p.isModule;
    });
}

bool GetComUartInfo(uint8_t port, uint8_t& irq, uint16_t& base, uint32_t& maxBaud)
{
    if (ServiceFails(Gate::GetComUartInfo))
        return false;
    return WithPort(port, [&](const TComPort& p) {
        irq = p.irq;
        base = p.base;
        maxBaud = p.maxBaud;
        return p.isUart;
    });
}

bool GetComUsbType(uint8_t port, uint16_t& type)
{
    if (ServiceFails(Gate::GetComUsbType))
        return false;
    return WithPort(port, [&](const TComPort& p) {
        type = p.usbType;
        return p.isUsb;
    });
}

bool GetComCdcIds(uint8_t port, uint16_t& vendorId, uint16_t& productId)
{
    if (ServiceFails(Gate::GetComCdcIds))
        return false;
    return WithPort(port, [&](const TComPort& p) {
        vendorId = p.vendorId;
        productId = p.productId;
        return p.isCdc;
    });
}

bool IsComSerialBus(uint8_t port)
{
    if (ServiceFails(Gate::IsComSerialBus))
        return false;
    // ProbeHost sets no such flag, so this holds only for ports of a fixture.
    return WithPort(port, [](const TComPort& p) { return p.serialBus; });
}
