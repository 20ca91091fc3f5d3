#include "kernel/tcp_connection.h"

#include "kernel/net_address.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kQueueSize = 65536; // bytes queued before the kernel sends on its own
constexpr int kSendStallMs = 30000;  // a peer that takes nothing for this long has broken the connection
constexpr int kPollSliceMs = 50;     // longest single sleep while waiting for a peer
constexpr int kIdleMs = 300000;      // a read that sees nothing for this long ends the connection
constexpr std::chrono::microseconds kFirstSentCheck{20};    // first pause while the peer acknowledges
constexpr std::chrono::microseconds kLongestSentCheck{1000}; // pauses grow up to this
constexpr size_t kSendFileStep = size_t{1} << 30; // most bytes one sendfile is asked for
constexpr size_t kCopyStep = size_t{1} << 18;     // buffer of a send that cannot use sendfile

// Holds SIGPIPE back from the calling thread while it lives, for host calls
// that cannot say MSG_NOSIGNAL (sendfile): a peer that went away is an error
// of the call, not the end of the program. A SIGPIPE raised meanwhile is
// taken away before the mask is restored.
class PipeSignalBlock {
public:
    PipeSignalBlock()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~PipeSignalBlock()
    {
        timespec none{};
        while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
};

// While it lives, a non-blocking socket blocks on sends (with a time limit)
// and holds partial segments back (TCP_CORK): a bulk send then leaves in full
// segments, and the host waits for room itself instead of waking the thread
// for each part. The end of its life sends what is held back.
class BulkSends {
public:
    BulkSends(int fd, int stallMs) : m_fd(fd), m_flags(::fcntl(fd, F_GETFL))
    {
        timeval limit{stallMs / 1000, (stallMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
        ::fcntl(fd, F_SETFL, m_flags & ~O_NONBLOCK);
    }
    ~BulkSends()
    {
        timeval none{};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
        int zero = 0;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &zero, sizeof zero);
        ::fcntl(m_fd, F_SETFL, m_flags);
    }
    BulkSends(const BulkSends&) = delete;
    BulkSends& operator=(const BulkSends&) = delete;

private:
    int m_fd;
    int m_flags;
};

// True when the peer of a connected socket is on this host: a loopback
// address, or the address of the socket's own end.
bool PeerOnHost(int fd)
{
    sockaddr_in peer{}, own{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) < 0 || peer.sin_family != AF_INET)
        return false;
    if ((ntohl(peer.sin_addr.s_addr) >> 24) == 127)
        return true;
    length = sizeof own;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) == 0
           && own.sin_addr.s_addr == peer.sin_addr.s_addr;
}

// Bulk sends to a peer on this host cross no network: a congestion control
// that paces by a model of the path (the host's default may be one) only
// slows them, so they take the loss-based one that every host allows.
void TuneBulkToHostPeer(int fd)
{
    static constexpr char kLossBased[] = "reno";
    if (PeerOnHost(fd))
        ::setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, kLossBased, sizeof kLossBased - 1);
}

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

int TcpConnection::SendFile(int fd, bool device, int64_t& position, uint64_t& sent)
{
    if (!IsOpen() || m_broken)
        return m_error != 0 ? m_error.load() : ENOTCONN;
    if (!Flush(kSendStallMs))
        return m_error;
    if (!m_bulkTuned) {
        m_bulkTuned = true;
        TuneBulkToHostPeer(m_fd.Get());
    }
    if (device)
        return CopyFile(fd, device, position, sent);
    PipeSignalBlock noPipeSignal;
    // A peer that takes nothing for the stall time breaks the connection as on other sends.
    BulkSends bulk(m_fd.Get(), kSendStallMs);
    for (;;) {
        off_t offset = position;
        ssize_t n = ::sendfile(m_fd.Get(), fd, &offset, kSendFileStep);
        if (n > 0) {
            position = offset;
            sent += static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            errno = ETIMEDOUT;
        // A file the host cannot send from directly goes through a buffer.
        if ((errno == EINVAL || errno == ENOSYS) && sent == 0)
            return CopyFile(fd, device, position, sent);
        Break(errno);
        return m_error;
    }
}

// SendFile through a buffer: reads and sends until the end of the file.
int TcpConnection::CopyFile(int fd, bool device, int64_t& position, uint64_t& sent)
{
    std::vector<char> buffer(kCopyStep);
    for (;;) {
        ssize_t n = device ? ::read(fd, buffer.data(), buffer.size())
                           : ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (!SendAll(buffer.data(), static_cast<size_t>(n), kSendStallMs))
            return m_error;
        position += n;
        sent += static_cast<uint64_t>(n);
    }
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

bool TcpConnection::WaitDataSent(uint32_t timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (auto step = kFirstSentCheck;; step = std::min(step * 2, kLongestSentCheck)) {
        if (IsDataSent() || !IsOpen())
            return true;
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
    }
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
