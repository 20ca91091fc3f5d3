#pragma once
#include <atomic>
#include <cstdint>

#include "lib/date_time.h"
#include "lib/device.h"
#include "lib/section.h"

class TWaitDevice;

// A kernel wait object with the list of devices added to it. Waiting returns
// the device whose kernel object fired, after that device's Signalled ran.
class TWait {
public:
    TWait();
    virtual ~TWait();
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;

    uint16_t GetHandle() const { return m_handle; }

    // Makes the device's kernel object a member (with the device as id).
    void Add(TWaitDevice* device);
    void Remove(TWaitDevice* device);

    TWaitDevice* WaitForever();
    TWaitDevice* WaitTimeout(uint32_t milliseconds);
    // The date/time's raw value is the kernel's deadline.
    TWaitDevice* WaitUntil(const TDateTime& deadline);
    // Id of a member that fired, or 0; no dispatch.
    uintptr_t Poll();
    // Wakes the threads blocked on this wait; the wait stays stopped.
    void Abort();

    // While the wait is active: wait and dispatch. Ends when the wait is stopped.
    virtual void DispatchLoop();
    bool StartThread(const char* name, uint32_t stackSize);
    static void Entry(void* object);

private:
    struct Node {
        TWaitDevice* device;
        Node* next;
    };

    // One kernel wait with the waiting count held; the device that fired,
    // after its Signalled, or null.
    template <class KernelWait>
    TWaitDevice* WaitAndDispatch(KernelWait wait);
    TWaitDevice* WaitUntilTime(uint64_t deadline);

    Node* m_list = nullptr;
    TSection m_lock{"Wait.List"};
    uint16_t m_handle = 0;
    std::atomic<int> m_waiting{0}; // threads inside a kernel wait on this object
    std::atomic<bool> m_active{true};
};

// Base of every device that can join a wait. Each has a private wait that
// holds only itself, created on first use, so that waiting for one device is
// one call.
class TWaitDevice : public TDevice {
public:
    TWaitDevice();
    ~TWaitDevice() override;

    void CreateWait();
    TWaitDevice* WaitForever();
    TWaitDevice* WaitTimeout(uint32_t milliseconds);
    TWaitDevice* WaitUntil(const TDateTime& deadline);
    void RemoveWait(TWait* wait);
    bool StartThread(const char* name, uint32_t stackSize);

    // Waits on the device until a stop is requested.
    void Execute() override;

    // What the device does when its kernel object fired, in the waiting thread.
    virtual void Signalled() = 0;
    // Makes the device's kernel object a member of `wait`, with the device as id.
    virtual void AddWait(TWait* wait) = 0;

private:
    TWait* m_wait = nullptr;
};
