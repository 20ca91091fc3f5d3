#include "kernel/tcp_connection.h"

#include "kernel/net_address.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kQueueSize = 65536; // bytes queued before the kernel sends on its own
constexpr int kSendStallMs = 30000;  // a peer that takes nothing for this long has broken the connection
constexpr int kPollSliceMs = 50;     // longest single sleep while waiting for a peer
constexpr int kIdleMs = 300000;      // a read that sees nothing for this long ends the connection

int Remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

} // namespace

void TuneConnected(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

HostFd OpenTcpListener(int hostPort, int backlog)
{
    in_addr address{};
    if (!BindAddress(address) || hostPort < 0) {
        errno = EINVAL;
        return HostFd();
    }
    HostFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen())
        return fd;
    int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted connections inherit it, so urgent data that comes at once is in line too.
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(static_cast<uint16_t>(hostPort));
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0
        || ::listen(fd.Get(), std::max(backlog, 1)) < 0)
        return HostFd();
    return fd;
}

TcpConnection::TcpConnection(HostFd fd, TcpState state, uint32_t peerIp, uint32_t localPort)
    : m_fd(std::move(fd)), m_peerIp(peerIp), m_localPort(localPort), m_state(state)
{
}

bool TcpConnection::IsWaitReady()
{
    if (m_ended || m_buffered.load() > 0 || StateIs(TcpState::kClosed))
        return true;
    return WaitSource::IsWaitReady();
}

bool TcpConnection::StateIs(TcpState state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == state;
}

bool TcpConnection::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == TcpState::kConnected && !m_ended;
}

int TcpConnection::WaitConnected(uint32_t timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            switch (m_state) {
            case TcpState::kConnected: return 0;
            case TcpState::kClosed: return ENOTCONN;
            case TcpState::kPending: break;
            }
            if (AcceptPending())
                return 0;
        }
        int left = Remaining(deadline);
        if (left == 0)
            return ETIMEDOUT;
        PollFor(m_fd.Get(), POLLIN, std::min(left, kPollSliceMs));
    }
}

uint32_t TcpConnection::Read(void* buffer, uint32_t size, int& error)
{
    error = 0;
    if (size == 0)
        return 0;
    if (!IsOpen()) {
        error = m_error;
        return 0;
    }
    if (m_inPos == m_inEnd) {
        // A large read takes the bytes straight from the host; small ones
        // (the control connection reads a byte at a time) go through the buffer.
        if (size >= kQueueSize) {
            size_t n = Receive(static_cast<char*>(buffer), size);
            error = n == 0 ? m_error.load() : 0;
            return static_cast<uint32_t>(n);
        }
        m_in.resize(kQueueSize);
        m_inPos = 0;
        m_inEnd = Receive(m_in.data(), m_in.size());
        m_buffered = m_inEnd;
        if (m_inEnd == 0) {
            error = m_error;
            return 0;
        }
    }
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, m_inEnd - m_inPos));
    std::memcpy(buffer, m_in.data() + m_inPos, n);
    m_inPos += n;
    m_buffered = m_inEnd - m_inPos;
    return n;
}

uint32_t TcpConnection::Write(const void* data, uint32_t size)
{
    if (!IsOpen() || m_broken)
        return 0;
    const char* bytes = static_cast<const char*>(data);
    // A large block with nothing queued goes out as it is, without a copy.
    if (m_out.empty() && size >= kQueueSize)
        return SendAll(bytes, size, kSendStallMs) ? size : 0;
    m_out.insert(m_out.end(), bytes, bytes + size);
    if (m_out.size() >= kQueueSize && !Flush(kSendStallMs))
        return 0;
    return size;
}

int TcpConnection::Push()
{
    if (!IsOpen())
        return m_error != 0 ? m_error.load() : ENOTCONN;
    return Flush(kSendStallMs) ? 0 : m_error.load();
}

bool TcpConnection::IsDataSent()
{
    if (!m_out.empty() && !m_broken)
        return false;
    int unsent = 0;
    return m_broken || !StateIs(TcpState::kConnected) || ::ioctl(m_fd.Get(), SIOCOUTQ, &unsent) < 0 || unsent == 0;
}

uint32_t TcpConnection::Unsent()
{
    int unsent = 0;
    if (StateIs(TcpState::kConnected) && ::ioctl(m_fd.Get(), SIOCOUTQ, &unsent) < 0)
        unsent = 0;
    return static_cast<uint32_t>(m_out.size()) + static_cast<uint32_t>(std::max(unsent, 0));
}

uint32_t TcpConnection::Unread()
{
    int waiting = 0;
    if (StateIs(TcpState::kConnected) && ::ioctl(m_fd.Get(), FIONREAD, &waiting) < 0)
        waiting = 0;
    return static_cast<uint32_t>(m_inEnd - m_inPos) + static_cast<uint32_t>(std::max(waiting, 0));
}

void TcpConnection::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == TcpState::kConnected) {
        if (!m_broken)
            Flush(kSendStallMs);
        ::shutdown(m_fd.Get(), SHUT_WR);
    } else if (m_state == TcpState::kPending) {
        RetireDescriptor(m_fd.Get());
    }
    m_state = TcpState::kClosed;
}

bool TcpConnection::Address(bool remote, sockaddr_in& address)
{
    if (StateIs(TcpState::kPending))
        return false;
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    int r = remote ? ::getpeername(m_fd.Get(), raw, &length) : ::getsockname(m_fd.Get(), raw, &length);
    return r == 0 && address.sin_family == AF_INET;
}

// Caller holds m_mutex and the connection is pending: takes waiting peers
// until the expected one, who then owns the descriptor number.
bool TcpConnection::AcceptPending()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        HostFd accepted(
            ::accept4(m_fd.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted.IsOpen()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return false;
        }
        if (peer.sin_family != AF_INET || ToVornIp(peer.sin_addr) != m_peerIp)
            continue;
        TuneConnected(accepted.Get());
        ::dup3(accepted.Get(), m_fd.Get(), O_CLOEXEC);
        m_state = TcpState::kConnected;
        return true;
    }
}

// Receives at most `capacity` bytes; 0 when the connection has ended: by
// the peer's end of stream or a local close (no error), or broken.
size_t TcpConnection::Receive(char* into, size_t capacity)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
    int error = 0;
    for (;;) {
        ssize_t n = ::recv(m_fd.Get(), into, capacity, 0);
        if (n > 0)
            return static_cast<size_t>(n);
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            break;
        }
        if (StateIs(TcpState::kClosed))
            break;
        int left = Remaining(deadline);
        if (left == 0) {
            error = ETIMEDOUT;
            break;
        }
        PollFor(m_fd.Get(), POLLIN, std::min(left, 1000));
    }
    if (error != 0)
        Break(error);
    m_ended = true;
    return 0;
}

// The connection failed: nothing more is sent or received, and reads
// report `error` (the first one recorded).
void TcpConnection::Break(int error)
{
    int none = 0;
    m_error.compare_exchange_strong(none, error);
    m_broken = true;
    m_ended = true;
}

// Sends the bytes; a peer that takes nothing for stallMs, or an error,
// breaks the connection.
bool TcpConnection::SendAll(const char* data, size_t size, int stallMs)
{
    size_t sent = 0;
    while (sent < size && !m_broken) {
        ssize_t n = ::send(m_fd.Get(), data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (PollFor(m_fd.Get(), POLLOUT, stallMs))
                continue;
            error = ETIMEDOUT;
        }
        Break(error);
    }
    return !m_broken;
}

// Sends the queue (dropped when the connection breaks).
bool TcpConnection::Flush(int stallMs)
{
    bool sent = SendAll(m_out.data(), m_out.size(), stallMs);
    m_out.clear();
    return sent;
}
