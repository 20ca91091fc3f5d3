#include "lib/wait.h"

#include "kernel/threads.h"
#include "kernel/time.h"
#include "kernel/waits.h"

TWait::TWait()
{
    uint16_t handle = 0;
    ::CreateWait(handle);
    m_handle = handle;
}

TWait::~TWait()
{
    m_active = false;
    // The stop is latched, so a waiter that enters the kernel wait only now
    // returns at once as well.
    StopWait(m_handle);
    while (m_waiting.load() > 0)
        SleepMilliseconds(25);
    // Members are taken out by id only: a device may already be gone.
    for (Node* node = m_list; node;) {
        Node* next = node->next;
        RemoveFromWait(m_handle, reinterpret_cast<uintptr_t>(node->device));
        delete node;
        node = next;
    }
    CloseWait(m_handle);
}

void TWait::Add(TWaitDevice* device)
{
    if (!device)
        return;
    Node* node = new Node{device, nullptr};
    device->AddWait(this);
    TSectionLock lock(m_lock);
    node->next = m_list;
    m_list = node;
}

void TWait::Remove(TWaitDevice* device)
{
    TSectionLock lock(m_lock);
    for (Node** link = &m_list; *link; link = &(*link)->next) {
        if ((*link)->device == device) {
            Node* node = *link;
            device->RemoveWait(this);
            *link = node->next;
            delete node;
            return;
        }
    }
}

template <class KernelWait>
TWaitDevice* TWait::WaitAndDispatch(KernelWait wait)
{
    if (m_handle == 0)
        return nullptr;
    uintptr_t id = 0;
    m_waiting.fetch_add(1);
    if (!wait(id))
        id = 0;
    m_waiting.fetch_sub(1);
    if (id == 0)
        return nullptr;
    auto* device = reinterpret_cast<TWaitDevice*>(id);
    device->Signalled();
    return device;
}

TWaitDevice* TWait::WaitForever()
{
    return WaitAndDispatch([this](uintptr_t& id) { return ::WaitForever(m_handle, id); });
}

TWaitDevice* TWait::WaitTimeout(uint32_t milliseconds)
{
    uint64_t now = 0;
    GetSystemTime(now);
    return WaitUntilTime(now + static_cast<uint64_t>(milliseconds) * kUnitsPerMillisecond);
}

TWaitDevice* TWait::WaitUntil(const TDateTime& deadline)
{
    return WaitUntilTime(deadline.GetRaw());
}

TWaitDevice* TWait::WaitUntilTime(uint64_t deadline)
{
    return WaitAndDispatch([this, deadline](uintptr_t& id) { return ::WaitUntil(m_handle, deadline, id); });
}

uintptr_t TWait::Poll()
{
    uintptr_t id = 0;
    if (!PollWait(m_handle, id))
        return 0;
    return id;
}

void TWait::Abort()
{
    StopWait(m_handle);
}

void TWait::DispatchLoop()
{
    m_waiting.fetch_add(1); // held for the whole loop, so the destructor waits for its end
    while (m_active.load()) {
        uintptr_t id = 0;
        if (!::WaitForever(m_handle, id))
            break; // stopped, or no kernel wait
        if (id != 0)
            reinterpret_cast<TWaitDevice*>(id)->Signalled();
    }
    m_waiting.fetch_sub(1);
}

bool TWait::StartThread(const char* name, uint32_t stackSize)
{
    // Counted from here, so that a destructor that comes before the thread
    // has begun still waits for it.
    m_waiting.fetch_add(1);
    if (BeginThread(Entry, this, name, 2, stackSize))
        return true;
    m_waiting.fetch_sub(1);
    return false;
}

void TWait::Entry(void* object)
{
    auto* wait = static_cast<TWait*>(object);
    wait->DispatchLoop();
    wait->m_waiting.fetch_sub(1); // the last access to the wait
}

TWaitDevice::TWaitDevice() = default;

TWaitDevice::~TWaitDevice()
{
    // A device thread waits on the private wait: it ends before the wait goes.
    TThread::Stop();
    delete m_wait;
}

void TWaitDevice::CreateWait()
{
    if (m_wait)
        return;
    m_wait = new TWait;
    m_wait->Add(this);
}

TWaitDevice* TWaitDevice::WaitForever()
{
    CreateWait();
    return m_wait->WaitForever();
}

TWaitDevice* TWaitDevice::WaitTimeout(uint32_t milliseconds)
{
    CreateWait();
    return m_wait->WaitTimeout(milliseconds);
}

TWaitDevice* TWaitDevice::WaitUntil(const TDateTime& deadline)
{
    CreateWait();
    return m_wait->WaitUntil(deadline);
}

void TWaitDevice::RemoveWait(TWait* wait)
{
    RemoveFromWait(wait->GetHandle(), reinterpret_cast<uintptr_t>(this));
}

bool TWaitDevice::StartThread(const char* name, uint32_t stackSize)
{
    return Start(name, stackSize);
}

void TWaitDevice::Execute()
{
    // Bounded waits, so that a stop request is seen within a short time.
    while (!StopRequested())
        WaitTimeout(50);
}
