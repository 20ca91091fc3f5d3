/*
 * Exchanges datagrams through a kernel socket that the constructor requests for one remote address
 * and port. The handle is the state the methods share: 0 means that there is no socket, and reads,
 * writes and waits then do nothing. WriteString goes through Write; closing and destruction both
 * give the handle back.
 */
#include "lib/net/udp_socket.h"

#include <cstring>

#include "kernel/udp.h"

TUdpSocket::TUdpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort)
    : m_localPort(localPort), m_remoteIp(ip), m_remotePort(remotePort)
{
    // The kernel call fills a 16-bit handle; on failure m_handle keeps its 0.
    uint16_t handle = 0;
    if (CreateUdpSocket(ip, localPort, remotePort, handle))
        m_handle = handle;
    Open();
}

TUdpSocket::~TUdpSocket()
{
    TThread::Stop(); // a device thread may still wait on the socket
    if (m_handle)
        CloseUdpSocket(static_cast<uint16_t>(m_handle));
}

void TUdpSocket::GetName(char* buffer, int size)
{
    CopyName("UDP Socket", buffer, size);
}

void TUdpSocket::AddWait(TWait* wait)
{
    // Converted to TWaitDevice first, since that base may lie at another address than the whole
    // object.
    if (m_handle && wait)
        AddUdpToWait(wait->GetHandle(), static_cast<uint16_t>(m_handle),
                     reinterpret_cast<uintptr_t>(static_cast<TWaitDevice*>(this)));
}

void TUdpSocket::DoClose()
{
    if (m_handle)
        CloseUdpSocket(static_cast<uint16_t>(m_handle));
    m_handle = 0;
}

uint32_t TUdpSocket::GetReadCount()
{
    uint32_t count = 0;
    return m_handle && QueryUdpSocket(static_cast<uint16_t>(m_handle), count) ? count : 0;
}

int TUdpSocket::Write(const void* buffer, int size)
{
    uint32_t done = 0;
    // A size of 0 passes here and reaches the kernel, whereas Read refuses it.
    if (!m_handle || !buffer || size < 0)
        return 0;
    return WriteUdpSocket(static_cast<uint16_t>(m_handle), buffer, static_cast<uint32_t>(size), done)
               ? static_cast<int>(done)
               : 0;
}

int TUdpSocket::WriteString(const char* text)
{
    return text ? Write(text, static_cast<int>(std::strlen(text))) : 0;
}

int TUdpSocket::Read(void* buffer, int size)
{
    uint32_t done = 0;
    if (!m_handle || !buffer || size <= 0)
        return 0;
    return ReadUdpSocket(static_cast<uint16_t>(m_handle), buffer, static_cast<uint32_t>(size), done)
               ? static_cast<int>(done)
               : 0;
}
