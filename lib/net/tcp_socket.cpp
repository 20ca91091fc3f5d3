/*
 * Wraps a kernel TCP connection handle as a socket that can be waited on. The constructors take
 * over an accepted handle or open a new connection, and the other methods pass the handle to
 * kernel calls and turn failures into plain return values. Closing leaves the handle in place, and
 * the destructor closes the connection and deletes it.
 */
#include "lib/net/tcp_socket.h"

#include <cstring>

#include "kernel/tcp.h"

namespace {
uint16_t Handle(uint32_t handle) { return static_cast<uint16_t>(handle); }
} // namespace

TTcpSocket::TTcpSocket(uint32_t handle) : m_handle(handle)
{
    Open();
}

TTcpSocket::TTcpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs, uint32_t bufferSize)
{
    uint16_t handle = 0;
    if (OpenTcpConnection(ip, localPort, remotePort, timeoutMs, bufferSize, handle))
        m_handle = handle;
    Open();
}

TTcpSocket::TTcpSocket(uint32_t ip, uint32_t remotePort, uint32_t timeoutMs, uint32_t bufferSize)
    : TTcpSocket(ip, 0, remotePort, timeoutMs, bufferSize)
{
}

TTcpSocket::~TTcpSocket()
{
    if (m_handle) {
        CloseTcpConnection(Handle(m_handle));
        DeleteTcpConnection(Handle(m_handle));
    }
}

// The socket's own flag, the handle and the kernel's answer must all agree; a failed query counts
// as not open.
bool TTcpSocket::IsOpen()
{
    bool open = false;
    return m_open && m_handle && IsTcpConnectionOpen(Handle(m_handle), open) && open;
}

void TTcpSocket::GetName(char* buffer, int size)
{
    CopyName("TCP Socket", buffer, size);
}

void TTcpSocket::DoClose()
{
    // m_handle is kept, so the destructor can still delete the connection.
    if (m_handle)
        CloseTcpConnection(Handle(m_handle));
}

void TTcpSocket::AddWait(TWait* wait)
{
    if (m_handle && wait)
        AddTcpToWait(wait->GetHandle(), Handle(m_handle), reinterpret_cast<uintptr_t>(static_cast<TWaitDevice*>(this)));
}

// Without a handle the result is 0xFFFFFFFF, but a failed query gives 0.
uint32_t TTcpSocket::GetRemoteIp()
{
    uint32_t ip = 0;
    if (!m_handle)
        return 0xFFFFFFFF;
    return GetTcpRemoteIp(Handle(m_handle), ip) ? ip : 0;
}

uint32_t TTcpSocket::GetRemotePort()
{
    uint32_t port = 0;
    return m_handle && GetTcpRemotePort(Handle(m_handle), port) ? (port & 0xFFFF) : 0;
}

uint32_t TTcpSocket::GetLocalPort()
{
    uint32_t port = 0;
    return m_handle && GetTcpLocalPort(Handle(m_handle), port) ? (port & 0xFFFF) : 0;
}

uint32_t TTcpSocket::GetLocalIp()
{
    uint32_t ip = 0;
    return m_handle && GetTcpLocalIp(Handle(m_handle), ip) ? ip : 0;
}

// No handle counts as idle, while a failed query counts as busy.
int TTcpSocket::IsIdle()
{
    bool sent = false;
    if (!m_handle)
        return 1;
    return IsTcpDataSent(Handle(m_handle), sent) && sent ? 1 : 0;
}

uint32_t TTcpSocket::GetReadCount()
{
    uint32_t count = 0;
    return m_handle && GetTcpConnectionInfo(Handle(m_handle), count) ? count : 0;
}

uint32_t TTcpSocket::GetUnsentCount()
{
    uint32_t count = 0;
    if (!m_handle)
        return 0;
    // A failed query reports the largest positive int, so it is not mistaken for an empty send
    // queue.
    return QueryTcpConnectionLimit(Handle(m_handle), count) ? count : 0x7FFFFFFF;
}

// Returns the count the kernel reports as written, which callers should compare with size; a
// failed call gives 0.
int TTcpSocket::Write(const void* buffer, int size)
{
    uint32_t done = 0;
    if (!m_handle || size <= 0)
        return 0;
    return WriteTcpConnection(Handle(m_handle), buffer, static_cast<uint32_t>(size), done) ? static_cast<int>(done) : 0;
}

int TTcpSocket::WriteString(const char* text)
{
    return text ? Write(text, static_cast<int>(std::strlen(text))) : 0;
}

int TTcpSocket::WriteChar(char character)
{
    return Write(&character, 1);
}

int TTcpSocket::Read(void* buffer, int size)
{
    uint32_t done = 0;
    // Reset on each call, so the flag tells a failed read from one that merely returned 0 bytes.
    m_readFailed = false;
    if (!m_handle || size <= 0)
        return 0;
    m_readFailed = !ReadTcpConnection(Handle(m_handle), buffer, static_cast<uint32_t>(size), done);
    return m_readFailed ? 0 : static_cast<int>(done);
}

// A received zero byte and a failed read both give 0.
char TTcpSocket::ReadChar()
{
    char character = 0;
    return Read(&character, 1) == 1 ? character : 0;
}

void TTcpSocket::Push()
{
    if (m_handle)
        PushTcpConnection(Handle(m_handle));
}

// Only success or failure is returned; the count of bytes sent is dropped.
bool TTcpSocket::SendFile(const TFile& file)
{
    uint64_t sent = 0;
    return m_handle && file.IsOpen()
           && SendFileOnTcpConnection(Handle(m_handle), static_cast<uint16_t>(file.GetHandle()), sent);
}

// Without a handle nothing can be pending, so the answer is 1, as in IsIdle.
int TTcpSocket::WaitSent(uint32_t timeoutMs)
{
    bool sent = false;
    return !m_handle || (WaitTcpDataSent(Handle(m_handle), timeoutMs, sent) && sent) ? 1 : 0;
}

int TTcpSocket::WaitConnected(uint32_t timeoutMs)
{
    return m_handle && WaitTcpConnected(Handle(m_handle), timeoutMs) ? 1 : 0;
}
