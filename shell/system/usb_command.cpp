/*
 * Probes every controller and port number in a fixed range and prints what the attached devices
 * report about themselves. ListPort fetches the descriptors with control reads and leaves the
 * formatting to the AppendUsb functions. Execute owns the one configuration buffer, which is
 * reused for each configuration of each device, so its text must be written before the next read.
 */
#include "shell/system/usb_command.h"

#include "kernel/little_endian.h"
#include "kernel/time.h"
#include "kernel/usb.h"
#include "shell/system/usb_descriptors.h"

#include <cctype>
#include <memory>

namespace {

constexpr int kControllers = 256;
constexpr int kPorts = 32;
constexpr uint16_t kConfigurationBufferSize = 4096;
constexpr uint8_t kDeviceToHost = 0x80;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint32_t kPause = 250;

// The high byte of `value` is the descriptor type and the low byte its index: 0x0100 is the device
// descriptor, 0x0201 the second configuration.
bool ReadDescriptor(uint16_t device, uint16_t value, uint16_t length, uint8_t* buffer, uint16_t& received)
{
    return ReadUsbControl(device, kDeviceToHost, kGetDescriptor, value, 0, length, buffer, received);
}

bool IsReset(const char* word)
{
    const char* reset = "RESET";
    for (; *word && *reset; ++word, ++reset)
        if (std::toupper(static_cast<unsigned char>(*word)) != *reset)
            return false;
    // Both words must end together, so "RES" and "RESETS" are refused.
    return *word == 0 && *reset == 0;
}

} // namespace

int TUsbCommand::Execute(char* text)
{
    // Both scans see an unknown option, so its message comes twice.
    if (!ParseArguments(text, 0))
        return 1;
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    if (GetArgumentCount() > 0)
        return IsReset(GetFirstArgument()->GetText()) ? 0 : 1;
    auto configuration = std::make_unique<uint8_t[]>(kConfigurationBufferSize);
    for (int controller = 0; controller < kControllers; ++controller)
        for (int port = 0; port < kPorts; ++port)
            ListPort(controller, port, configuration.get());
    return 0;
}

void TUsbCommand::ListPort(int controller, int port, uint8_t* configuration)
{
    uint16_t device = 0;
    // A port that doesn't open is skipped without the pause, which keeps the walk over 8192
    // combinations short.
    if (!OpenUsbDevice(static_cast<uint8_t>(controller), static_cast<uint8_t>(port), device) || device == 0)
        return;
    uint8_t descriptor[kUsbDeviceDescriptorLength + 2];
    uint16_t received = 0;
    // A shorter answer is not shown, because AppendUsbDevice and the configuration count in byte
    // 17 need the full descriptor.
    if (ReadDescriptor(device, 0x0100, kUsbDeviceDescriptorLength, descriptor, received)
        && received >= kUsbDeviceDescriptorLength) {
        TString text;
        AppendUsbDevice(text, controller, port, descriptor);
        Write(text.GetData());
        for (unsigned index = 0; index < descriptor[17]; ++index) {
            uint16_t value = static_cast<uint16_t>(0x0200 + index);
            // The first 8 bytes are enough to learn the total length, which stands in bytes 2 and
            // 3. A failed read skips only this configuration; leaving the function here would miss
            // the close below.
            if (!ReadDescriptor(device, value, 8, configuration, received))
                continue;
            if (received == 8) {
                // The whole configuration, as far as the buffer holds it.
                uint16_t total = ReadLe16(configuration + 2);
                if (total > kConfigurationBufferSize)
                    total = kConfigurationBufferSize;
                if (!ReadDescriptor(device, value, total, configuration, received))
                    continue;
            }
            // AppendUsbConfiguration relies on this size as its only bound, so it must not exceed
            // the buffer.
            if (received > kConfigurationBufferSize)
                received = kConfigurationBufferSize;
            if (received < 9)
                continue;
            text.Clear();
            AppendUsbConfiguration(text, configuration, received);
            Write(text.GetData());
        }
    }
    CloseUsbDevice(device);
    SleepMilliseconds(kPause);
}
