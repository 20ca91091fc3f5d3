/*
 * Records bus traffic into files the caller has opened, with one capture slot per bus. Each start
 * service passes its gate and enters Start, which ends that bus's earlier capture, duplicates the
 * caller's handle and writes the frames held in the model. For the network on the host it then
 * hands the duplicate to a packet thread that goes on writing. The stop services reach Stop
 * through StopBus. One mutex guards the slots, so starts and stops run one at a time.
 */
#include "kernel/capture.h"

#include "kernel/files.h"
#include "kernel/hardware_source.h"
#include "kernel/packet_capture.h"
#include "kernel/service_call.h"
#include "kernel/host_time.h"
#include "kernel/little_endian.h"
#include "kernel/net_address.h"
#include "kernel/time.h"

#include <cerrno>
#include <mutex>

namespace {

// kBuses counts the buses and sizes the arrays; kKeys in ReadFixture must keep the same order.
enum TBus { kCan, kNet, kLon, kBuses };

using TBytes = std::vector<uint8_t>;

struct TCaptureModel {
    std::vector<TBytes> frames[kBuses];
};

// The same value as the snapshot length in the pcap header, so no fixture frame exceeds what the
// header declares.
constexpr size_t kMaxFrame = 65535;
// Counted per bus over all sections together; further frames are dropped.
constexpr size_t kMaxFrames = 4096;

// The model stays empty on the host; live network frames reach the file through the sink in Start
// instead.
void ProbeHost(const THardwareSource&, TCaptureModel&)
{
}

void ReadFixture(const THardwareSource& source, TCaptureModel& model)
{
    static const char* const kKeys[kBuses] = {"can", "net", "lon"};
    for (const auto* section : source.Sections("capture")) {
        TFixtureRecord record(*source.fixture, *section);
        for (int bus = 0; bus < kBuses; ++bus)
            for (const auto* field : record.FindAll(kKeys[bus])) {
                TBytes frame;
                if (record.ParseBytes(*field, frame, kMaxFrame) && model.frames[bus].size() < kMaxFrames)
                    model.frames[bus].push_back(std::move(frame));
            }
        record.Finish();
    }
}

THardwareArea<TCaptureModel>& Area()
{
    static auto* area = new THardwareArea<TCaptureModel>(ProbeHost, ReadFixture);
    return *area;
}

// A running capture: its own handle of the file and, for the host's
// network, the thread that reads the frames.
struct TRunning {
    // 0 means that no capture holds a handle; Stop relies on it.
    uint16_t file = 0;
    std::unique_ptr<THostPacketCapture> packets;
};

TRunning& Running(TBus bus)
{
    static auto* running = new TRunning[kBuses];
    return running[bus];
}

std::mutex& CaptureMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

bool WriteAll(uint16_t file, const void* data, size_t size)
{
    // A short write counts as a failure, because a partly written record would make the rest of a
    // pcap file unreadable.
    uint32_t done = 0;
    return WriteFile(file, data, static_cast<uint32_t>(size), done) && done == size;
}

bool WritePcapHeader(uint16_t file)
{
    uint8_t header[24] = {};
    WriteLe32(header, 0xA1B2C3D4);
    header[4] = 2; // version 2.4
    header[6] = 4;
    WriteLe32(header + 16, 65535); // snapshot length
    WriteLe32(header + 20, 1);     // Ethernet
    return WriteAll(file, header, sizeof header);
}

bool WritePcapFrame(uint16_t file, const uint8_t* frame, size_t size, int64_t seconds, int64_t microseconds)
{
    // Both length fields get the same size, since nothing is cut off here.
    uint8_t header[16];
    WriteLe32(header, static_cast<uint32_t>(seconds));
    WriteLe32(header + 4, static_cast<uint32_t>(microseconds));
    WriteLe32(header + 8, static_cast<uint32_t>(size));
    WriteLe32(header + 12, static_cast<uint32_t>(size));
    return WriteAll(file, header, sizeof header) && WriteAll(file, frame, size);
}

// Ends a running capture: the thread first, then its handle.
void Stop(TBus bus)
{
    // The caller must hold CaptureMutex. Without a running capture this does nothing.
    TRunning& running = Running(bus);
    // The packet thread's sink knows the file only by its handle number, so the thread has to end
    // before that handle is closed.
    running.packets.reset();
    if (running.file)
        CloseFile(running.file);
    running.file = 0;
}

bool Start(TBus bus, uint16_t file)
{
    std::lock_guard<std::mutex> lock(CaptureMutex());
    Stop(bus);
    TRunning& running = Running(bus);
    // If this fails, the bus's earlier capture has already been stopped.
    if (!DuplicateHandle(file, running.file))
        return false;
    THardwareSource source = CurrentHardware();
    std::vector<TBytes> frames = Area().With([&](TCaptureModel& model) { return model.frames[bus]; });
    // The pcap header has to come before any frame; CAN and LON files have none, so they start as
    // written.
    bool written = bus != kNet || WritePcapHeader(running.file);
    uint64_t now = 0;
    GetDateTime(now);
    int64_t seconds = 0, nanoseconds = 0;
    KernelToHostTime(now, seconds, nanoseconds);
    // All these frames carry the one time taken above; 1,500,000 nanoseconds become 1500
    // microseconds.
    for (const auto& frame : frames) {
        if (!written)
            break;
        written = bus == kNet ? WritePcapFrame(running.file, frame.data(), frame.size(), seconds, nanoseconds / 1000)
                              : WriteAll(running.file, frame.data(), frame.size());
    }
    if (!written) {
        Stop(bus);
        return false;
    }
    in_addr bound {};
    // When BindAddress fails no thread starts, but the service still succeeds and leaves the
    // header in the file.
    if (bus == kNet && source.kind == HardwareKind::Host && BindAddress(bound)) {
        // Copied by value because the sink runs on the packet thread and must not touch the slot,
        // which CaptureMutex guards.
        uint16_t handle = running.file;
        auto sink = [handle](const uint8_t* frame, size_t size, const timespec& time) {
            return WritePcapFrame(handle, frame, size, time.tv_sec, time.tv_nsec / 1000);
        };
        running.packets = THostPacketCapture::Start(sink, bound);
    }
    return true;
}

bool StopBus(TBus bus)
{
    std::lock_guard<std::mutex> lock(CaptureMutex());
    Stop(bus);
    return true;
}

} // namespace

bool StartCanCapture(uint16_t file)
{
    // A failing gate returns before Start, so a running capture goes on undisturbed.
    if (ServiceFails(Gate::StartCanCapture))
        return false;
    return Start(kCan, file);
}

bool StopCanCapture()
{
    if (ServiceFails(Gate::StopCanCapture))
        return false;
    return StopBus(kCan);
}

bool StartNetCapture(uint16_t file)
{
    if (ServiceFails(Gate::StartNetCapture))
        return false;
    return Start(kNet, file);
}

bool StopNetCapture()
{
    if (ServiceFails(Gate::StopNetCapture))
        return false;
    return StopBus(kNet);
}

bool StartLonCapture(uint16_t file)
{
    if (ServiceFails(Gate::StartLonCapture))
        return false;
    return Start(kLon, file);
}

bool StopLonCapture()
{
    if (ServiceFails(Gate::StopLonCapture))
        return false;
    return StopBus(kLon);
}
