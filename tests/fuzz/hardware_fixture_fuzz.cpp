// fuzz-libs: vornkernel
// A hardware fixture of arbitrary text through the reader and every area of
// the machine model: no crash, and every answer stays within its bounds.
#include "kernel/acpi.h"
#include "kernel/audio.h"
#include "kernel/com_ports.h"
#include "kernel/hid.h"
#include "kernel/machine.h"
#include "kernel/network_model.h"
#include "kernel/pci.h"
#include "kernel/system_info.h"
#include "kernel/system_state.h"
#include "kernel/usb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Set once by Prepare, then read for each input and by the exit handler, which takes no arguments
// and so needs the path at namespace scope.
fs::path g_folder;

void RemoveFolder()
{
    fs::remove_all(g_folder);
}

// A folder with a machine file naming "fixture.hw" beside it.
void Prepare()
{
    g_folder = fs::temp_directory_path() / ("vorn-fuzz-hardware-" + std::to_string(std::random_device{}()));
    fs::create_directories(g_folder);
    // The temporary stream closes at the end of the statement, so the machine file is complete
    // before it is read.
    std::ofstream(g_folder / "machine") << "hardware = fixture.hw\n";
    // g_folder is constructed before this registration, so the handler runs before its destructor
    // and still finds the path.
    std::atexit(RemoveFolder);
    // Every bad line is reported on standard error; here there are many
    // (FUZZ_VERBOSE shows them).
    if (!std::getenv("FUZZ_VERBOSE") && !std::freopen("/dev/null", "w", stderr))
        std::abort();
}

// Aborts rather than asserts, so the checks also work in builds with NDEBUG and a failure ends the
// run as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A text the kernel wrote into a buffer of `size` bytes ends inside it.
void CheckText(const char* text, size_t size)
{
    // strnlen stops at `size`, so a missing NUL is found without reading past the buffer: 15
    // characters and a NUL in 16 bytes give 15 and pass, 16 characters give 16 and abort.
    Check(strnlen(text, size) < size);
}

void QueryDevices()
{
    char text[16];
    uint32_t state = 0;
    GetAcpiStatus(state);
    // The list ends at the first refused index; the cap of 8 bounds the time one input can take,
    // however many objects it declares.
    for (uint32_t i = 0; i < 8 && GetAcpiObjectName(i, text, sizeof text); ++i) {
        CheckText(text, sizeof text);
        for (uint32_t c = 0; c < 8 && GetAcpiObjectChild(i, c, text, sizeof text); ++c)
            CheckText(text, sizeof text);
    }
    uint16_t low16, high16, length16;
    uint32_t low, high, length;
    uint8_t number, sharable, polarity, edge;
    for (uint32_t i = 0; i < 8 && GetAcpiDeviceName(i, text, sizeof text); ++i) {
        GetAcpiDeviceIo(i, 0, low16, high16, length16);
        GetAcpiDeviceMemory(i, 0, low, high, length);
        GetAcpiDeviceIrq(i, 0, number, sharable, polarity, edge);
    }
    uint8_t b, d, f, irq, msi, vectors;
    uint16_t vendor, id;
    // The counter is wider than a bus number on purpose: a uint8_t would wrap from 255 to 0 and
    // the loop would never end.
    for (unsigned bus = 0; bus < 256; ++bus)
        if (GetPciBusBridge(static_cast<uint8_t>(bus), b, d, f))
            for (uint8_t dev = 0; dev < 32; ++dev)
                if (GetPciDeviceId(static_cast<uint8_t>(bus), dev, 0, vendor, id)) {
                    GetPciAcpiName(static_cast<uint8_t>(bus), dev, 0, text, sizeof text);
                    CheckText(text, sizeof text);
                    GetPciIrq(static_cast<uint8_t>(bus), dev, 0, irq);
                    GetPciMsi(static_cast<uint8_t>(bus), dev, 0, msi, vectors);
                }
    uint16_t handle = 0, received = 0;
    uint8_t descriptor[32];
    for (uint8_t port = 0; port < 4; ++port)
        if (OpenUsbDevice(0, port, handle)) {
            // Standard GET_DESCRIPTOR requests, with the type in the high byte and the index in
            // the low one: the device descriptor, then configurations 0 and 1.
            for (uint16_t value : {0x0100, 0x0200, 0x0201})
                if (ReadUsbControl(handle, 0x80, 6, value, 0, sizeof descriptor, descriptor, received))
                    Check(received <= sizeof descriptor);
            CloseUsbDevice(handle);
        }
    uint16_t count = 0;
    GetComPortCount(count);
    // The loop below narrows the index to uint8_t, which can name ports 0 to 255 and no more.
    Check(count <= 256);
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t baud = 0;
        uint16_t base = 0;
        GetComUartInfo(static_cast<uint8_t>(i), irq, base, baud);
    }
    uint16_t first = 0;
    uint8_t second = 0;
    for (uint32_t i = 0; i < 64; ++i)
        if (GetHidDevice(i, first, second) && GetHidInputItem(i, 0, 0, text, sizeof text))
            CheckText(text, sizeof text);
}

void QuerySystem()
{
    char text[16];
    uint32_t count = 0, connections[4];
    GetAudioDeviceCount(count);
    uint8_t type = 0;
    for (uint32_t w = 0; w < 128; ++w)
        if (GetAudioWidget(0, 0, w, type, text, sizeof text)) {
            CheckText(text, sizeof text);
            // A widget that has given its type must also answer for its connections, and the count
            // may not exceed the four entries passed in.
            Check(GetAudioConnections(0, 0, w, count, connections, 4) && count <= 4);
        }
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t kind = 0;
        uint64_t base = 0;
        if (!GetPhysMemoryType(i, kind) || kind == 0)
            break;
        GetPhysMemoryBase(i, base);
    }
    uint8_t family = 0;
    uint32_t clock = 0, features = 0;
    GetCpuInfo(text, sizeof text, family, clock, features);
    CheckText(text, sizeof text);
    uint32_t slots = 0;
    GetThreadSlotCount(slots);
    uint8_t record[kThreadRecordSize];
    // The slot count comes from the model, so it is capped here as well.
    for (uint32_t i = 0; i < slots && i < 64; ++i)
        GetThreadState(i, record, sizeof record);
    uint16_t handles[4];
    uint32_t programs = 0;
    GetProgramCount(programs);
    // A refused program is acceptable; only a successful call must keep its count within the four
    // handles.
    for (uint32_t i = 0; i < programs && i < 64; ++i)
        Check(!GetProgramModules(i, handles, 4, count) || count <= 4);
}

// Unlike most device queries, these must succeed for every index whatever the fixture says, so a
// refusal aborts.
void QueryNetwork()
{
    uint32_t ip = 0, id = 0;
    uint64_t time = 0;
    for (uint32_t entry = 0; entry < kDhcpEntryCount; ++entry)
        Check(GetDhcpEntry(entry, ip, time));
    for (uint32_t card = 0; card < kNetworkCardCount; ++card)
        Check(GetNetworkCardId(card, id));
    Check(GetRemoteDebugHost(ip) && GetRemoteDesktopHost(ip));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer runs Prepare on the first input only; the comma expression gives the
    // flag its value.
    static bool prepared = (Prepare(), true);
    (void)prepared;
    // Opening truncates the file, so nothing of a longer earlier input remains behind a shorter
    // one.
    std::ofstream(g_folder / "fixture.hw", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    // The path stays the same, but the machine is selected again after each rewrite and before the
    // queries that should answer from the new fixture.
    UseMachineFile((g_folder / "machine").string());
    QueryDevices();
    QuerySystem();
    QueryNetwork();
    return 0;
}
