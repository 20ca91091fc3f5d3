/*
 * Receives datagrams at a kernel port through a queue whose first entry the query methods and Read
 * look at. None of them removes that entry; only Next moves on, so a loop without it meets the
 * same datagram again. The two wait methods block until this device is signalled and then ask the
 * queue through HasData.
 */
#include "lib/net/udp_socket_listner.h"

#include "kernel/udp.h"

TUdpSocketListner::TUdpSocketListner(uint32_t port, uint32_t size)
{
    // A refused port leaves m_handle at 0, which IsListening reports.
    uint16_t handle = 0;
    if (CreateUdpListen(port, size, handle))
        m_handle = handle;
}

TUdpSocketListner::~TUdpSocketListner()
{
    TThread::Stop(); // a device thread may still wait on the port
    if (m_handle)
        CloseUdpListen(static_cast<uint16_t>(m_handle));
}

void TUdpSocketListner::AddWait(TWait* wait)
{
    if (m_handle && wait)
        AddUdpListenToWait(wait->GetHandle(), static_cast<uint16_t>(m_handle),
                           reinterpret_cast<uintptr_t>(static_cast<TWaitDevice*>(this)));
}

int TUdpSocketListner::HasData()
{
    return GetDataSize() != 0 ? 1 : 0;
}

uint32_t TUdpSocketListner::GetDataSize()
{
    uint32_t size = 0;
    return GetUdpListenSize(static_cast<uint16_t>(m_handle), size) ? size : 0;
}

uint32_t TUdpSocketListner::GetSourceIp()
{
    uint32_t ip = 0;
    return GetUdpListenSourceIp(static_cast<uint16_t>(m_handle), ip) ? ip : 0;
}

uint32_t TUdpSocketListner::GetSourcePort()
{
    uint32_t port = 0;
    return GetUdpListenSourcePort(static_cast<uint16_t>(m_handle), port) ? port : 0;
}

int TUdpSocketListner::Read(void* buffer, int size)
{
    uint32_t done = 0;
    if (!buffer || size <= 0)
        return 0;
    return ReadUdpListen(static_cast<uint16_t>(m_handle), buffer, static_cast<uint32_t>(size), done)
               ? static_cast<int>(done)
               : 0;
}

void TUdpSocketListner::Next()
{
    NextUdpListen(static_cast<uint16_t>(m_handle));
}

int TUdpSocketListner::WaitForData(uint32_t timeoutMs)
{
    // Only a wake-up by this very device counts; the queue then still decides the answer, so a
    // signal without data gives 0.
    return WaitTimeout(timeoutMs) == this ? HasData() : 0;
}

int TUdpSocketListner::WaitForDataForever()
{
    // Without a port nothing can come: no wait for ever.
    if (!m_handle)
        return 0;
    return WaitForever() == this ? HasData() : 0;
}
