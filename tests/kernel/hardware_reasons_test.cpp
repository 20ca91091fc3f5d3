/*
 * Runs a table of calls that must fail and checks that each returns false and leaves the expected
 * reason in LastHostError. The reason is shared state that the next call may overwrite, so every
 * case clears it, makes one call and reads it at once. Most cases rely on what the fixture holds
 * or lacks; the last one uses a test hook instead.
 */
#include "kernel/acpi.h"
#include "kernel/audio.h"
#include "kernel/capture.h"
#include "kernel/com_ports.h"
#include "kernel/hid.h"
#include "kernel/keyboard_map.h"
#include "kernel/pci.h"
#include "kernel/service_call.h"
#include "kernel/system_info.h"
#include "kernel/system_state.h"
#include "kernel/usb.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class HardwareReasonsTest : public HardwareMachine {};

// Every refused query of the machine model says why.
TEST_F(HardwareReasonsTest, EveryFailureHasAReason)
{
    // The fixture has a few bare devices so that some calls get past the search for the device and
    // fail later. PCI function 0 0 0 exists, so GetPciMsi answers "no MSI", while bus bridge 1
    // does not and gives "No such device".
    UseFixture("[pci.function]\naddress = 0 0 0\n[audio.codec]\naddress = 0 0\n"
               "[audio.widget]\naddress = 0 0 1\n[thread]\nid = 1\n[com.port]\n");
    struct Case {
        const char* call;
        // The call is wrapped in a function so that it runs inside the loop, after the reason is
        // cleared. Made while the table is built, the calls would overwrite one another's reasons.
        std::function<bool()> fails;
        const char* reason;
    };
    // These only give the calls somewhere to write. The lambdas hold references to them, so they
    // must outlive the table, and their values are not checked.
    char text[8];
    uint8_t a = 0, b = 0, c = 0;
    uint16_t word = 0;
    uint32_t state = 0;
    int32_t gain = 0;
    const Case cases[] = {
        {"GetPciBusBridge(1)", [&] { return GetPciBusBridge(1, a, b, c); }, "No such device"},
        {"IsPciIrqAssigned", [] { return IsPciIrqAssigned(0, 0, 0); }, "the interrupt is not set up"},
        {"GetPciMsi", [&] { return GetPciMsi(0, 0, 0, a, b); }, "no MSI"},
        {"GetPciAcpiName(no buffer)", [] { return GetPciAcpiName(0, 0, 0, nullptr, 0); }, "Invalid argument"},
        {"GetAcpiStatus", [&] { return GetAcpiStatus(state); }, "no ACPI driver"},
        {"GetAcpiObjectName", [&] { return GetAcpiObjectName(0, text, sizeof text); }, "No such device"},
        {"ReadUsbControl(0)", [&] { return ReadUsbControl(0, 0x80, 6, 0x100, 0, 8, text, word); },
         "Bad file descriptor"},
        {"OpenUsbDevice", [&] { return OpenUsbDevice(0, 0, word); }, "No such device"},
        {"GetAudioOutputGain(channel 2)", [&] { return GetAudioOutputGain(0, 0, 1, 2, gain); }, "Invalid argument"},
        {"HasAudioOutputMute", [] { return HasAudioOutputMute(0, 0, 1); }, "no mute control"},
        {"GetAudioJackInput", [&] { return GetAudioJackInput(0, state, state, state); }, "No such device"},
        {"GetComUartInfo", [&] { return GetComUartInfo(0, a, word, state); }, "No such device"},
        {"GetHidDeviceText", [&] { return GetHidDeviceText(0, 0, text, sizeof text); }, "No such device"},
        {"IsGlobalTimer", [] { return IsGlobalTimer(); }, "a local timer"},
        {"GetCpuTemperature", [&] { return GetCpuTemperature(gain); }, "no temperature sensor"},
        {"SuspendThread(2)", [] { return SuspendThread(2); }, "No such process"},
        {"GetModuleBase(1)", [&] {
             uint64_t base;
             return GetModuleBase(1, base);
         }, "No such device"},
        {"SetKeyboardMap(xx)", [] { return SetKeyboardMap("xx"); }, "Invalid argument"},
        {"StartCanCapture(0)", [] { return StartCanCapture(0); }, "Bad file descriptor"},
        {"GetPciDeviceId(hooked)", [&] {
             // The hook is set right before the call it is meant for, since it makes the next call
             // of that gate fail.
             FailNextCall(Gate::GetPciDeviceId);
             return GetPciDeviceId(0, 0, 0, word, word);
         }, "made to fail by the test hook"},
    };
    for (const Case& test : cases) {
        HostFailure(0); // no reason is left over from the case before
        EXPECT_FALSE(test.fails()) << test.call;
        EXPECT_STREQ(LastHostError(), test.reason) << test.call;
    }
}

} // namespace
