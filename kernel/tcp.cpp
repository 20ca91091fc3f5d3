#include "kernel/tcp.h"

#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/service.h"
#include "kernel/waits.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kQueueSize = 65536;    // bytes queued before the kernel sends on its own
constexpr int kSendStallMs = 30000;     // a peer that takes nothing for this long has broken the connection
constexpr int kPollSliceMs = 50;        // longest single sleep while waiting for a peer
constexpr int kIdleMs = 300000;         // a read that sees nothing for this long ends the connection

uint32_t ToVornIp(const in_addr& address)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

in_addr ToHostIp(uint32_t ip)
{
    in_addr address{};
    auto* b = reinterpret_cast<uint8_t*>(&address.s_addr);
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(ip >> (8 * i));
    return address;
}

// The host port behind a Vorn port (`net.port.N`), or -1 for a bad mapping.
int HostPort(uint32_t vornPort)
{
    std::string value = MachineValue("net.port." + std::to_string(vornPort));
    if (value.empty())
        return vornPort <= 65535 ? int(vornPort) : -1;
    char* end = nullptr;
    long port = std::strtol(value.c_str(), &end, 10);
    return (*end == '\0' && port >= 0 && port <= 65535) ? int(port) : -1;
}

bool BindAddress(in_addr& address)
{
    std::string value = MachineValue("net.bind");
    address.s_addr = htonl(INADDR_ANY);
    return value.empty() || ::inet_pton(AF_INET, value.c_str(), &address) == 1;
}

int Remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(std::min<long long>(left, 1 << 30)) : 0;
}

bool PollFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

void TuneConnected(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Replaces the host socket behind `fd` by an inert descriptor: the socket
// (and its port) goes now, while the number stays valid for waits watching it.
void Retire(int fd)
{
    int inert = ::eventfd(0, EFD_CLOEXEC);
    if (inert >= 0) {
        ::dup3(inert, fd, O_CLOEXEC);
        ::close(inert);
    } else {
        ::shutdown(fd, SHUT_RDWR);
    }
}

// A bound, listening, non-blocking socket on the host port, or -1 (errno set).
int OpenListener(int hostPort, int backlog)
{
    in_addr address{};
    if (!BindAddress(address) || hostPort < 0) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(uint16_t(hostPort));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 || ::listen(fd, std::max(backlog, 1)) < 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

enum class State { Pending, Connected, Refused, Closed };

class Connection : public WaitSource {
public:
    Connection(int fd, State state, uint32_t peerIp = 0) : m_fd(fd), m_peerIp(peerIp), m_state(state) {}
    ~Connection() override { ::close(m_fd); }

    int WaitDescriptor() const override { return m_fd; }
    bool IsWaitReady() override
    {
        if (m_ended || m_buffered.load() > 0 || StateIs(State::Closed) || StateIs(State::Refused))
            return true;
        return WaitSource::IsWaitReady();
    }

    bool StateIs(State state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == state;
    }

    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == State::Connected && !m_ended;
    }

    // Accepts the expected peer of a passive connection within timeoutMs.
    bool WaitConnected(uint32_t timeoutMs)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_state != State::Pending)
                    return m_state == State::Connected;
                if (AcceptPending())
                    return true;
            }
            int left = Remaining(deadline);
            if (left == 0)
                return false;
            PollFor(m_fd, POLLIN, std::min(left, kPollSliceMs));
        }
    }

    // Another passive connection wants this one's port: keep a peer that is
    // already waiting, else give up; either way the port is free afterwards.
    void Yield()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != State::Pending)
            return;
        if (!AcceptPending()) {
            Retire(m_fd);
            m_state = State::Refused;
        }
    }

    // Bytes read; 0 at the end of the stream. When the connection broke
    // instead of ending (reset, error, idle time-out), `error` is the reason.
    uint32_t Read(void* buffer, uint32_t size, int& error)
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
                return uint32_t(n);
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
        uint32_t n = uint32_t(std::min<size_t>(size, m_inEnd - m_inPos));
        std::memcpy(buffer, m_in.data() + m_inPos, n);
        m_inPos += n;
        m_buffered = m_inEnd - m_inPos;
        return n;
    }

    uint32_t Write(const void* data, uint32_t size)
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

    bool Push() { return IsOpen() && Flush(kSendStallMs); }

    bool IsDataSent()
    {
        if (!m_out.empty() && !m_broken)
            return false;
        int unsent = 0;
        return m_broken || !StateIs(State::Connected) || ::ioctl(m_fd, SIOCOUTQ, &unsent) < 0 || unsent == 0;
    }

    uint32_t Unsent()
    {
        int unsent = 0;
        if (StateIs(State::Connected) && ::ioctl(m_fd, SIOCOUTQ, &unsent) < 0)
            unsent = 0;
        return uint32_t(m_out.size()) + uint32_t(std::max(unsent, 0));
    }

    uint32_t Unread()
    {
        int waiting = 0;
        if (StateIs(State::Connected) && ::ioctl(m_fd, FIONREAD, &waiting) < 0)
            waiting = 0;
        return uint32_t(m_inEnd - m_inPos) + uint32_t(std::max(waiting, 0));
    }

    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::Connected) {
            if (!m_broken)
                Flush(kSendStallMs);
            ::shutdown(m_fd, SHUT_WR);
        } else if (m_state == State::Pending) {
            Retire(m_fd);
        }
        m_state = State::Closed;
    }

    // getsockname / getpeername of the socket; false before it is connected.
    bool Address(bool remote, sockaddr_in& address)
    {
        if (StateIs(State::Pending) || StateIs(State::Refused))
            return false;
        socklen_t length = sizeof address;
        int r = remote ? ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return r == 0 && address.sin_family == AF_INET;
    }

    uint32_t PeerIp() const { return m_peerIp; }

    uint32_t m_localPort = 0; // for a passive connection: the host port it listens on or asked for

private:
    // Caller holds m_mutex and the connection is pending: takes waiting peers
    // until the expected one, who then owns the descriptor number.
    bool AcceptPending()
    {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return false;
            }
            if (peer.sin_family != AF_INET || ToVornIp(peer.sin_addr) != m_peerIp) {
                ::close(fd);
                continue;
            }
            TuneConnected(fd);
            ::dup3(fd, m_fd, O_CLOEXEC);
            ::close(fd);
            m_state = State::Connected;
            return true;
        }
    }

    // Receives at most `capacity` bytes; 0 when the connection has ended: by
    // the peer's end of stream or a local close (no error), or broken.
    size_t Receive(char* into, size_t capacity)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
        int error = 0;
        for (;;) {
            ssize_t n = ::recv(m_fd, into, capacity, 0);
            if (n > 0)
                return size_t(n);
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error = errno;
                break;
            }
            if (StateIs(State::Closed))
                break;
            int left = Remaining(deadline);
            if (left == 0) {
                error = ETIMEDOUT;
                break;
            }
            PollFor(m_fd, POLLIN, std::min(left, 1000));
        }
        if (error != 0)
            Break(error);
        m_ended = true;
        return 0;
    }

    // The connection failed: nothing more is sent or received, and reads
    // report `error` (the first one recorded).
    void Break(int error)
    {
        int none = 0;
        m_error.compare_exchange_strong(none, error);
        m_broken = true;
        m_ended = true;
    }

    // Sends the bytes; a peer that takes nothing for stallMs, or an error,
    // breaks the connection.
    bool SendAll(const char* data, size_t size, int stallMs)
    {
        size_t sent = 0;
        while (sent < size && !m_broken) {
            ssize_t n = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            int error = n < 0 ? errno : EPIPE;
            if (error == EINTR)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                if (PollFor(m_fd, POLLOUT, stallMs))
                    continue;
                error = ETIMEDOUT;
            }
            Break(error);
        }
        return !m_broken;
    }

    // Sends the queue (dropped when the connection breaks).
    bool Flush(int stallMs)
    {
        bool sent = SendAll(m_out.data(), m_out.size(), stallMs);
        m_out.clear();
        return sent;
    }

    int m_fd;
    uint32_t m_peerIp;
    State m_state;
    std::mutex m_mutex;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_error{0}; // host error that broke the connection, 0 while it has not
    std::atomic<bool> m_broken{false};
    std::vector<char> m_in; // received and not yet read: m_in[m_inPos, m_inEnd)
    size_t m_inPos = 0;
    size_t m_inEnd = 0;
    std::atomic<size_t> m_buffered{0}; // m_inEnd - m_inPos, for waits in other threads
    std::vector<char> m_out;
};

class Listener : public WaitSource {
public:
    explicit Listener(int fd) : m_fd(fd) {}
    ~Listener() override { ::close(m_fd); }
    int WaitDescriptor() const override { return m_fd; }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Fixed passive ports and the passive connection that holds each.
std::mutex g_claimMutex;
std::map<int, std::weak_ptr<Connection>> g_claims;

std::shared_ptr<Connection> FindConnection(uint16_t handle)
{
    return FindHandleAs<Connection>(handle, HandleType::TcpConnection);
}

bool Store(std::shared_ptr<Connection> connection, uint16_t& handle)
{
    handle = NewHandle(HandleType::TcpConnection, connection);
    if (handle == 0) {
        errno = EMFILE;
        return HostFailure();
    }
    return true;
}

bool OpenPassive(uint32_t ip, uint32_t localPort, uint16_t& handle)
{
    int hostPort = HostPort(localPort);
    if (hostPort < 0) {
        errno = EINVAL;
        return HostFailure();
    }
    if (hostPort == 0) {
        int fd = OpenListener(0, 1);
        if (fd < 0)
            return HostFailure();
        auto connection = std::make_shared<Connection>(fd, State::Pending, ip);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        connection->m_localPort = ntohs(local.sin_port);
        return Store(connection, handle);
    }
    std::lock_guard<std::mutex> lock(g_claimMutex);
    auto& claim = g_claims[hostPort];
    if (auto holder = claim.lock(); holder && holder->StateIs(State::Pending)) {
        // The peer of this request may reach the holder's port: the holder
        // keeps only a peer that is already there and then lets go.
        if (holder->PeerIp() == ip)
            holder->Yield();
        int inert = ::eventfd(0, EFD_CLOEXEC);
        if (inert < 0)
            return HostFailure();
        auto refused = std::make_shared<Connection>(inert, State::Refused, ip);
        refused->m_localPort = uint32_t(hostPort);
        return Store(refused, handle);
    }
    int fd = OpenListener(hostPort, 1);
    std::shared_ptr<Connection> connection;
    if (fd >= 0) {
        connection = std::make_shared<Connection>(fd, State::Pending, ip);
    } else {
        int inert = ::eventfd(0, EFD_CLOEXEC);
        if (inert < 0)
            return HostFailure();
        connection = std::make_shared<Connection>(inert, State::Refused, ip);
    }
    connection->m_localPort = uint32_t(hostPort);
    claim = connection;
    return Store(connection, handle);
}

bool OpenActive(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs, uint16_t& handle)
{
    if (remotePort > 65535) {
        errno = EINVAL;
        return HostFailure();
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return HostFailure();
    auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return HostFailure();
    };
    if (localPort != 0) {
        int hostPort = HostPort(localPort);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(std::max(hostPort, 0)));
        if (hostPort < 0 || !BindAddress(local.sin_addr))
            return fail(EINVAL);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
            return fail(errno);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = ToHostIp(ip);
    remote.sin_port = htons(uint16_t(remotePort));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        if (!PollFor(fd, POLLOUT, int(std::min<uint32_t>(timeoutMs, 1u << 30))))
            return fail(ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return fail(error);
    }
    TuneConnected(fd);
    return Store(std::make_shared<Connection>(fd, State::Connected), handle);
}

} // namespace

bool OpenTcpConnection(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs,
                       uint32_t /*bufferSize*/, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::OpenTcpConnection))
        return false;
    return remotePort == 0 ? OpenPassive(ip, localPort, handle) : OpenActive(ip, localPort, remotePort, timeoutMs, handle);
}

bool WaitTcpConnected(uint16_t handle, uint32_t timeoutMs)
{
    if (ServiceFails(Gate::WaitTcpConnected))
        return false;
    auto connection = FindConnection(handle);
    return connection && connection->WaitConnected(timeoutMs);
}

bool CloseTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::CloseTcpConnection))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    connection->Close();
    return true;
}

bool DeleteTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::DeleteTcpConnection))
        return false;
    auto object = FreeHandle(handle, HandleType::TcpConnection);
    if (!object)
        return false;
    std::static_pointer_cast<Connection>(object)->Close();
    return true;
}

bool IsTcpConnectionOpen(uint16_t handle, bool& open)
{
    open = false;
    if (ServiceFails(Gate::IsTcpConnectionOpen))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    open = connection->IsOpen();
    return true;
}

bool ReadTcpConnection(uint16_t handle, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadTcpConnection))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    int error = 0;
    done = connection->Read(buffer, size, error);
    return error == 0 || HostFailure(error);
}

bool WriteTcpConnection(uint16_t handle, const void* data, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::WriteTcpConnection))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    done = connection->Write(data, size);
    return true;
}

bool PushTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::PushTcpConnection))
        return false;
    auto connection = FindConnection(handle);
    return connection && connection->Push();
}

bool IsTcpDataSent(uint16_t handle, bool& sent)
{
    sent = false;
    if (ServiceFails(Gate::IsTcpDataSent))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    sent = connection->IsDataSent();
    return true;
}

bool GetTcpRemoteIp(uint16_t handle, uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::GetTcpRemoteIp))
        return false;
    auto connection = FindConnection(handle);
    sockaddr_in address{};
    if (!connection || !connection->Address(true, address))
        return false;
    ip = ToVornIp(address.sin_addr);
    return true;
}

bool GetTcpRemotePort(uint16_t handle, uint32_t& port)
{
    port = 0;
    if (ServiceFails(Gate::GetTcpRemotePort))
        return false;
    auto connection = FindConnection(handle);
    sockaddr_in address{};
    if (!connection || !connection->Address(true, address))
        return false;
    port = ntohs(address.sin_port);
    return true;
}

bool GetTcpLocalPort(uint16_t handle, uint32_t& port)
{
    port = 0;
    if (ServiceFails(Gate::GetTcpLocalPort))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    sockaddr_in address{};
    port = connection->Address(false, address) ? ntohs(address.sin_port) : connection->m_localPort;
    return true;
}

// A hosted addition without a gate of its own: the programs announce the
// address their peer reached.
bool GetTcpLocalIp(uint16_t handle, uint32_t& ip)
{
    ip = 0;
    auto connection = FindConnection(handle);
    sockaddr_in address{};
    if (!connection || !connection->Address(false, address))
        return false;
    ip = ToVornIp(address.sin_addr);
    return true;
}

bool GetTcpConnectionInfo(uint16_t handle, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetTcpConnectionInfo))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    count = connection->Unread();
    return true;
}

bool QueryTcpConnectionLimit(uint16_t handle, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::QueryTcpConnectionLimit))
        return false;
    auto connection = FindConnection(handle);
    if (!connection)
        return false;
    count = connection->Unsent();
    return true;
}

bool AddTcpToWait(uint16_t wait, uint16_t handle, uintptr_t id)
{
    if (ServiceFails(Gate::AddTcpToWait))
        return false;
    auto connection = FindConnection(handle);
    return connection && JoinWait(wait, id, connection);
}

bool CreateTcpListen(uint32_t port, uint32_t maxConnections, uint32_t /*bufferSize*/, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::CreateTcpListen))
        return false;
    int fd = OpenListener(HostPort(port), int(std::min<uint32_t>(maxConnections, 4096)));
    if (fd < 0)
        return HostFailure();
    handle = NewHandle(HandleType::TcpListen, std::make_shared<Listener>(fd));
    if (handle == 0) {
        errno = EMFILE;
        return HostFailure();
    }
    return true;
}

bool AcceptTcpConnection(uint16_t listen, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::AcceptTcpConnection))
        return false;
    auto listener = FindHandleAs<Listener>(listen, HandleType::TcpListen);
    if (!listener)
        return false;
    int fd;
    do
        fd = ::accept4(listener->Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (fd < 0)
        return HostFailure();
    TuneConnected(fd);
    return Store(std::make_shared<Connection>(fd, State::Connected), handle);
}

bool CloseTcpListen(uint16_t listen)
{
    if (ServiceFails(Gate::CloseTcpListen))
        return false;
    auto object = FreeHandle(listen, HandleType::TcpListen);
    if (!object)
        return false;
    // A wait may still hold the listener: the port itself is released now.
    Retire(std::static_pointer_cast<Listener>(object)->Fd());
    return true;
}

bool AddTcpListenToWait(uint16_t wait, uint16_t listen, uintptr_t id)
{
    if (ServiceFails(Gate::AddTcpListenToWait))
        return false;
    auto listener = FindHandleAs<Listener>(listen, HandleType::TcpListen);
    return listener && JoinWait(wait, id, listener);
}

bool GetOwnIpAddress(uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::GetOwnIpAddress))
        return false;
    in_addr bound{};
    if (BindAddress(bound) && bound.s_addr != htonl(INADDR_ANY)) {
        ip = ToVornIp(bound);
        return true;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry && ip == 0; entry = entry->ifa_next) {
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
                !(entry->ifa_flags & IFF_LOOPBACK))
                ip = ToVornIp(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr);
        }
        ::freeifaddrs(list);
    }
    if (ip == 0)
        ip = 0x0100007F;
    return true;
}

bool LookupHostName(const char* name, uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::LookupHostName))
        return false;
    if (!name || !*name)
        return false;
    in_addr address{};
    if (::inet_pton(AF_INET, name, &address) == 1) {
        ip = ToVornIp(address);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
        return false;
    ip = ToVornIp(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr);
    ::freeaddrinfo(result);
    return true;
}
