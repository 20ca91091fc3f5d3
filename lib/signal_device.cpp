/*
 * Wraps a kernel signal as a device to wait on; the handle from the constructor serves until the
 * destructor deletes it, and 0 stands for no signal.
 */
#include "lib/signal_device.h"

#include "kernel/signals.h"

TSignalDevice::TSignalDevice()
{
    uint16_t handle = 0;
    CreateSignal(handle);
    m_handle = handle;
}

TSignalDevice::~TSignalDevice()
{
    TThread::Stop(); // a device thread may still wait on the signal
    if (m_handle)
        DeleteSignal(m_handle);
}

void TSignalDevice::GetName(char* buffer, int size)
{
    CopyName("SIGNAL", buffer, size);
}

void TSignalDevice::AddWait(TWait* wait)
{
    if (m_handle)
        AddSignalToWait(wait->GetHandle(), m_handle, reinterpret_cast<uintptr_t>(this));
}

void TSignalDevice::Signal()
{
    SetSignal(m_handle);
}

void TSignalDevice::Reset()
{
    ResetSignal(m_handle);
}

int TSignalDevice::IsSet()
{
    bool set = false;
    // The flag counts only when the query succeeds; failure reads as not set.
    return IsSignalSet(m_handle, set) && set ? 1 : 0;
}
