/*
 * Tests the device base class: its state flags, the listeners told about changes, names, the
 * debugger hook and the list of live devices. A recording listener turns each callback into a
 * word, so one string comparison checks both which callbacks came and their order. The signal and
 * keyboard devices take part only in the name test. The last test builds and destroys devices on
 * several threads while the shared list is walked.
 */
#include "lib/device.h"

#include "lib/keyboard_device.h"
#include "lib/signal_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every notification as a word.
class TRecorder : public TDeviceNotify {
public:
    // Each word ends in a space, so the log of one operation can be compared as a plain string
    // such as "open change ".
    void OnActivate(TDevice*) override { log += "activate "; }
    void OnDeactivate(TDevice*) override { log += "deactivate "; }
    void OnNotReady(TDevice*) override { log += "notready "; }
    void OnReady(TDevice*) override { log += "ready "; }
    void OnOpen(TDevice*) override { log += "open "; }
    void OnClose(TDevice*) override { log += "close "; }
    void OnEnable(TDevice*) override { log += "enable "; }
    void OnDisable(TDevice*) override { log += "disable "; }
    void OnEvent(TDevice*) override { log += "event "; }
    void OnChange(TDevice*) override { log += "change "; }
    std::string log;
};

class TPlainDevice : public TDevice {};

TEST(Device, ChangesNotifyOnceAndOnlyOnRealChanges)
{
    struct Case {
        void (TDevice::*operation)();
        const char* log;
    };
    // The rows run in order on one device, so each depends on the state left by those before it:
    // the second Open is silent because the first already opened it. SetEvent differs, as it
    // notifies on each call and sends no "change".
    const Case cases[] = {
        {&TDevice::Open, "open change "},
        {&TDevice::Open, ""},
        {&TDevice::Close, "close change "},
        {&TDevice::Close, ""},
        {&TDevice::Enable, "enable change "},
        {&TDevice::Disable, "disable change "},
        {&TDevice::Activate, "activate change "},
        {&TDevice::Activate, ""},
        {&TDevice::Deactivate, "deactivate change "},
        {&TDevice::SetReady, "ready change "},
        {&TDevice::ClearReady, "notready change "},
        {&TDevice::ClearReady, ""},
        {&TDevice::SetEvent, "event "},
        {&TDevice::SetEvent, "event "},
    };
    TPlainDevice device;
    TRecorder recorder;
    device.AddNotify(&recorder);
    for (const Case& c : cases) {
        // Cleared before each operation, so the log holds the callbacks of that operation alone.
        recorder.log.clear();
        (device.*c.operation)();
        EXPECT_EQ(recorder.log, c.log);
    }
    EXPECT_TRUE(device.HasEvent());
    device.ClearEvent();
    EXPECT_FALSE(device.HasEvent());
    device.Open();
    device.Enable();
    // Both flags are needed, so closing the device below is enough to make this false while it
    // stays enabled.
    EXPECT_TRUE(device.IsOpenAndEnabled());
    device.Close();
    EXPECT_FALSE(device.IsOpenAndEnabled());
}

TEST(Device, GetNameIsCutAndTerminated)
{
    struct Case {
        int size;
        const char* plain;
        const char* signal;
        const char* keyboard;
    };
    // size counts the terminating zero: 8 holds "NO NAME" in full but cuts "KEYBOARD" to seven
    // letters, and 1 leaves an empty string. With 0 or less the buffer must stay untouched.
    const Case cases[] = {
        {100, "NO NAME", "SIGNAL", "KEYBOARD"},
        {8, "NO NAME", "SIGNAL", "KEYBOAR"},
        {4, "NO ", "SIG", "KEY"},
        {1, "", "", ""},
        {0, "#####", "#####", "#####"},  // nothing written
        {-1, "#####", "#####", "#####"},
    };
    TPlainDevice plain;
    TSignalDevice signal;
    TKeyboardDevice keyboard;
    for (const Case& c : cases) {
        const std::pair<TDevice*, const char*> devices[] = {{&plain, c.plain}, {&signal, c.signal}, {&keyboard, c.keyboard}};
        for (auto [device, expected] : devices) {
            char buffer[101];
            std::memset(buffer, '#', sizeof buffer);
            // Ends the filler after five characters, so an untouched buffer reads as "#####".
            // Without it, EXPECT_STREQ would run past the end in those cases.
            buffer[5] = 0;
            device->GetName(buffer, c.size);
            EXPECT_STREQ(buffer, expected) << c.size;
        }
    }
}

TEST(Device, TenListenersAtMost)
{
    TPlainDevice device;
    // Sized up front, because the device is given pointers to the elements and a growing vector
    // would move them.
    std::vector<TRecorder> recorders(11);
    for (TRecorder& r : recorders)
        device.AddNotify(&r);
    device.Open();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(recorders[i].log, "open change ") << i;
    // The eleventh listener is dropped without any sign to the caller. Its empty log is the only
    // trace.
    EXPECT_EQ(recorders[10].log, "");
    // Removing the highest slots frees room for a new listener in the lowest free slot.
    device.RemoveNotify(&recorders[9]);
    device.RemoveNotify(&recorders[3]);
    device.AddNotify(&recorders[10]);
    device.Close();
    EXPECT_EQ(recorders[10].log, "close change ");
    // The removed listeners still have just the log of the Open, which shows that the Close did
    // not reach them.
    EXPECT_EQ(recorders[9].log, "open change ");
    EXPECT_EQ(recorders[3].log, "open change ");
}

TEST(Device, DebuggerHook)
{
    class TFixedDebug : public TDeviceDebug {
    public:
        int Attach(TDevice*) override { return 42; }
        void Detach(TDevice*) override { ++detached; }
        int detached = 0;
    } debugger;
    TPlainDevice device;
    // With no debugger set, attaching does nothing and the handle stays 0.
    device.AttachDebug();
    EXPECT_EQ(device.GetDebugHandle(), 0);
    device.SetDebug(&debugger);
    device.AttachDebug();
    EXPECT_EQ(device.GetDebugHandle(), 42);
    // Detaching must both tell the debugger and set the handle back to 0.
    device.DetachDebug();
    EXPECT_EQ(device.GetDebugHandle(), 0);
    EXPECT_EQ(debugger.detached, 1);
}

// Devices built and destroyed on several threads while the list is walked.
TEST(Device, ListStaysConsistentUnderConcurrentChanges)
{
    // Static, so the lambda can use it without a capture. Atomic, so counting stays sound if
    // devices are ever visited from more than one thread.
    static std::atomic<int> visits{0};
    auto count = [](TDevice*) { ++visits; };
    // Stays alive throughout, so the final walk has exactly one device to find.
    TPlainDevice marker;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                TPlainDevice a;
                TPlainDevice* b = new TPlainDevice;
                delete b;
            }
        });
    // How many devices these walks meet depends on timing, so nothing is checked here. They only
    // have to run while devices come and go.
    for (int i = 0; i < 100; ++i)
        TDevice::ForEach(count);
    for (auto& w : workers)
        w.join();
    // Reset after the joins, when the earlier visits no longer matter and no worker can change the
    // list. A device with static lifetime in the same program would raise the count below.
    visits = 0;
    TDevice::ForEach(count);
    EXPECT_EQ(visits.load(), 1); // only the marker is left
}

} // namespace
