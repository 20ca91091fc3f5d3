#pragma once
#include <cstdint>

#include "lib/section.h"
#include "lib/thread.h"

class TDevice;

// Listener of a device's state changes; every operation is empty here.
class TDeviceNotify {
public:
    virtual ~TDeviceNotify() = default;
    virtual void OnActivate(TDevice*) {}
    virtual void OnDeactivate(TDevice*) {}
    virtual void OnNotReady(TDevice*) {}
    virtual void OnReady(TDevice*) {}
    virtual void OnOpen(TDevice*) {}
    virtual void OnClose(TDevice*) {}
    virtual void OnEnable(TDevice*) {}
    virtual void OnDisable(TDevice*) {}
    virtual void OnEvent(TDevice*) {}
    virtual void OnChange(TDevice*) {}
};

// A debugger hook of a device.
class TDeviceDebug : public TThread {
public:
    virtual int Attach(TDevice*) { return 0; }
    virtual void Detach(TDevice*) {}
    virtual int Query() { return 0; }
};

// Base of everything that can be waited on or watched: a name, five state
// flags with change callbacks and up to ten listeners, an optional debugger
// hook, and membership in the process-wide device list from construction to
// destruction. A device whose own thread may still run is stopped at the start
// of its most derived destructor.
class TDevice : public TThread {
public:
    using Callback = void (*)(TDevice*);
    static constexpr int kMaxListeners = 10;

    TDevice();
    ~TDevice() override;

    void Open();
    void Close();
    void Enable();
    void Disable();
    virtual void Activate();
    virtual void Deactivate();
    void SetReady();
    void ClearReady();
    virtual void SetEvent();
    void ClearEvent();

    virtual bool IsOpen();
    bool IsEnabled();
    virtual bool IsOpenAndEnabled();
    virtual bool IsReady();
    virtual bool IsActive();
    bool HasEvent();

    // Copies the name ("NO NAME" when none) cut to size - 1 characters and
    // terminated; a size of 0 or less writes nothing.
    virtual void GetName(char* buffer, int size);

    void AddNotify(TDeviceNotify* listener);
    void RemoveNotify(TDeviceNotify* listener);

    void SetDebug(TDeviceDebug* debugger);
    virtual void AttachDebug();
    virtual void DetachDebug();
    int GetDebugHandle() const { return m_debugHandle; }

    // Calls `function` for every device, newest first, under the list lock.
    static void ForEach(void (*function)(TDevice*));

protected:
    virtual void DoOpen();
    virtual void DoClose();
    virtual void DoEnable();
    virtual void DoDisable();
    virtual void DoClearReady();
    virtual void DoSetReady();
    void DoActivate();
    void DoDeactivate();
    // Change callback and OnChange of every listener; the caller holds the lock.
    void NotifyChange();

    // The name copy every GetName override uses.
    static void CopyName(const char* name, char* buffer, int size);

    Callback m_onActivate = nullptr;
    Callback m_onDeactivate = nullptr;
    Callback m_onNotReady = nullptr;
    Callback m_onReady = nullptr;
    Callback m_onOpen = nullptr;
    Callback m_onClose = nullptr;
    Callback m_onChange = nullptr;

    int32_t m_open = 0;
    int32_t m_enabled = 0;
    int32_t m_active = 0;
    int32_t m_ready = 0;
    int32_t m_event = 0;
    char* m_name = nullptr; // heap text (malloc), freed by the destructor

private:
    void AddToList();
    void RemoveFromList();
    // Sets `flag` to `value` under the lock and runs `step` and NotifyChange when it changes.
    void Change(int32_t& flag, int32_t value, void (TDevice::*step)());
    void Notify(void (TDeviceNotify::*operation)(TDevice*));
    void Call(Callback callback) { if (callback) callback(this); }

    TSection m_lock{"Device.Property"};
    TDeviceDebug* m_debugger = nullptr;
    int32_t m_debugHandle = 0;
    int32_t m_listenerCount = 0;
    TDeviceNotify* m_listeners[kMaxListeners] = {};
    TDevice* m_next = nullptr;
};
