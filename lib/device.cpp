/*
 * Tracks a device's state flags and tells interested code about changes. A request such as Open
 * goes through Change, which under the device's lock skips a flag that already has the value, else
 * runs the matching Do step and then the general change notice. Each step stores its flag, then
 * informs the callback, if that state has one, and the listeners. Separately, a global list under
 * its own lock links the devices for ForEach.
 */
#include "lib/device.h"

#include <cstdlib>
#include <cstring>

namespace {

TSection& DeviceListLock()
{
    // Never destroyed, so devices with static storage can still unlink themselves at exit.
    static TSection* section = new TSection("Device.List"); // lives to the end of the program
    return *section;
}

TDevice* g_deviceList = nullptr;

} // namespace

TDevice::TDevice()
{
    AddToList();
}

TDevice::~TDevice()
{
    std::free(m_name);
    m_name = nullptr;
    RemoveFromList();
}

void TDevice::AddToList()
{
    TSectionLock lock(DeviceListLock());
    m_next = g_deviceList;
    g_deviceList = this;
}

void TDevice::RemoveFromList()
{
    TSectionLock lock(DeviceListLock());
    // Walks the address of each link rather than the node, so the head and a middle device are
    // unlinked by the same assignment.
    for (TDevice** link = &g_deviceList; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            m_next = nullptr;
            return;
        }
    }
}

// The next link is read after the function returns, so the function must not destroy the device it
// is given.
void TDevice::ForEach(void (*function)(TDevice*))
{
    TSectionLock lock(DeviceListLock());
    for (TDevice* d = g_deviceList; d; d = d->m_next)
        function(d);
}

void TDevice::Change(int32_t& flag, int32_t value, void (TDevice::*step)())
{
    TSectionLock lock(m_lock);
    // The step, not this method, stores the flag: an override that leaves it unchanged makes the
    // next request run the step again.
    if (flag == value)
        return;
    (this->*step)();
    NotifyChange();
}

void TDevice::Notify(void (TDeviceNotify::*operation)(TDevice*))
{
    // A listener may remove itself; slots are read afresh on every step.
    for (int i = 0; i < m_listenerCount && i < kMaxListeners; ++i)
        if (m_listeners[i])
            (m_listeners[i]->*operation)(this);
}

void TDevice::NotifyChange()
{
    Call(m_onChange);
    Notify(&TDeviceNotify::OnChange);
}

void TDevice::Open() { Change(m_open, 1, &TDevice::DoOpen); }
void TDevice::Close() { Change(m_open, 0, &TDevice::DoClose); }
void TDevice::Enable() { Change(m_enabled, 1, &TDevice::DoEnable); }
void TDevice::Disable() { Change(m_enabled, 0, &TDevice::DoDisable); }
void TDevice::Activate() { Change(m_active, 1, &TDevice::DoActivate); }
void TDevice::Deactivate() { Change(m_active, 0, &TDevice::DoDeactivate); }
void TDevice::SetReady() { Change(m_ready, 1, &TDevice::DoSetReady); }
void TDevice::ClearReady() { Change(m_ready, 0, &TDevice::DoClearReady); }

void TDevice::DoOpen()
{
    // Stored before anyone is told, so callbacks and listeners already read the new value.
    m_open = 1;
    Call(m_onOpen);
    Notify(&TDeviceNotify::OnOpen);
}

void TDevice::DoClose()
{
    m_open = 0;
    Call(m_onClose);
    Notify(&TDeviceNotify::OnClose);
}

void TDevice::DoEnable()
{
    m_enabled = 1;
    Notify(&TDeviceNotify::OnEnable);
}

void TDevice::DoDisable()
{
    m_enabled = 0;
    Notify(&TDeviceNotify::OnDisable);
}

void TDevice::DoActivate()
{
    m_active = 1;
    Call(m_onActivate);
    Notify(&TDeviceNotify::OnActivate);
}

void TDevice::DoDeactivate()
{
    m_active = 0;
    Call(m_onDeactivate);
    Notify(&TDeviceNotify::OnDeactivate);
}

void TDevice::DoSetReady()
{
    m_ready = 1;
    Call(m_onReady);
    Notify(&TDeviceNotify::OnReady);
}

void TDevice::DoClearReady()
{
    m_ready = 0;
    Call(m_onNotReady);
    Notify(&TDeviceNotify::OnNotReady);
}

// The old value is not compared, so every call reaches the listeners, even when the event is
// already set; OnChange is not sent.
void TDevice::SetEvent()
{
    TSectionLock lock(m_lock);
    m_event = 1;
    Notify(&TDeviceNotify::OnEvent);
}

void TDevice::ClearEvent()
{
    m_event = 0;
}

bool TDevice::IsOpen() { return m_open != 0; }
bool TDevice::IsEnabled() { return m_enabled != 0; }
bool TDevice::IsOpenAndEnabled() { return m_enabled != 0 && IsOpen(); }
bool TDevice::IsReady() { return m_ready != 0; }
bool TDevice::IsActive() { return m_active != 0; }
bool TDevice::HasEvent() { return m_event != 0; }

void TDevice::CopyName(const char* name, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    size_t length = std::strlen(name);
    // One byte is kept for the terminator: "NO NAME" with size 5 becomes "NO N".
    if (length > static_cast<size_t>(size - 1))
        length = static_cast<size_t>(size - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
}

void TDevice::GetName(char* buffer, int size)
{
    CopyName(m_name ? m_name : "NO NAME", buffer, size);
}

void TDevice::AddNotify(TDeviceNotify* listener)
{
    if (!listener)
        return;
    TSectionLock lock(m_lock);
    // Takes the first free slot. A listener added twice holds two slots and is called twice; with
    // all slots taken, it is not added.
    for (int i = 0; i < kMaxListeners; ++i) {
        if (!m_listeners[i]) {
            m_listeners[i] = listener;
            if (i + 1 > m_listenerCount)
                m_listenerCount = i + 1;
            return;
        }
    }
}

void TDevice::RemoveNotify(TDeviceNotify* listener)
{
    TSectionLock lock(m_lock);
    for (int i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] == listener) {
            m_listeners[i] = nullptr;
            break;
        }
    }
    // The count is the highest used slot plus one, not the number of listeners. With slots 0 to 2
    // in use, removing slot 1 leaves it at 3; removing slot 2 then drops it to 1.
    while (m_listenerCount > 0 && !m_listeners[m_listenerCount - 1])
        --m_listenerCount;
}

void TDevice::SetDebug(TDeviceDebug* debugger)
{
    m_debugger = debugger;
}

void TDevice::AttachDebug()
{
    if (m_debugger)
        m_debugHandle = m_debugger->Attach(this);
}

void TDevice::DetachDebug()
{
    if (m_debugger)
        m_debugger->Detach(this);
    m_debugHandle = 0;
}
