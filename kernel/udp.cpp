/*
 * Serves UDP to handle holders in two forms: a socket connected to one peer, and a listener that
 * takes datagrams from many senders. The service calls clear their outputs, ask ServiceFails,
 * resolve the handle to a shared object and then act on its host descriptor. A socket passes reads
 * straight to the host, so reading consumes the datagram. A listener instead moves the first
 * queued datagram into its own buffer under a mutex, where size, source and read calls look at the
 * same one until Next drops it. Both kinds can join a wait through WaitSource.
 */
#include "kernel/udp.h"

#include "kernel/handle_lookup.h"
#include "kernel/host_fd.h"
#include "kernel/host_socket.h"
#include "kernel/net_address.h"
#include "kernel/service_call.h"
#include "kernel/wait_source.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// More than the largest UDP payload over IPv4 (65507 bytes), so a received datagram is never cut
// to fit the buffer.
constexpr size_t kMaxDatagram = 65536;
// Datagrams taken in one call while empty ones are passed over.
constexpr int kMaxSkipped = 64;

// A host datagram socket, closed with its object.
class UdpEndpoint : public WaitSource {
public:
    explicit UdpEndpoint(HostFd fd) : m_fd(std::move(fd)) {}
    int WaitDescriptor() const override { return m_fd.Get(); }
    int Fd() const { return m_fd.Get(); }

private:
    // Closed with the last shared pointer to the object, which may be a wait's and not the
    // handle's.
    HostFd m_fd;
};

// A listening port and its current datagram: the first queued one, taken
// from the host's queue when it is first asked for.
class UdpListener : public UdpEndpoint {
public:
    explicit UdpListener(HostFd fd) : UdpEndpoint(std::move(fd)), m_data(new uint8_t[kMaxDatagram]) {}

    // A datagram taken as current has left the host's queue, so poll alone would report nothing
    // while it can still be read. The flag therefore counts first, and the descriptor is asked
    // only when there is no current datagram.
    bool IsWaitReady() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_hasCurrent)
                return true;
        }
        return WaitSource::IsWaitReady();
    }

    // The current datagram's size, 0 when none is queued.
    uint32_t Size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return TakeCurrent() ? static_cast<uint32_t>(m_size) : 0;
    }

    bool Source(uint32_t& ip, uint32_t& port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!TakeCurrent())
            return false;
        ip = m_sourceIp;
        port = m_sourcePort;
        return true;
    }

    bool Read(void* buffer, uint32_t size, uint32_t& done)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!TakeCurrent())
            return false;
        // The copy starts at the first byte on each call: reading 100 bytes of a 300-byte datagram
        // twice gives the same 100 bytes, since nothing records a read position.
        done = static_cast<uint32_t>(std::min<size_t>(size, m_size));
        std::memcpy(buffer, m_data.get(), done);
        return true;
    }

    // Takes a datagram first if none is current, so one that was never looked at can be dropped
    // too. With A and B queued and no earlier call, Next discards A and the following Size reports
    // B.
    bool Next()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!TakeCurrent())
            return false;
        m_hasCurrent = false;
        return true;
    }

private:
    // Caller holds m_mutex: makes the first queued datagram current when
    // there is none; false when nothing is queued. Empty datagrams carry
    // nothing and are passed over.
    bool TakeCurrent()
    {
        // A current datagram skips the loop, which keeps its bytes from being overwritten. The
        // bound limits how long a stream of empty datagrams can hold the mutex; an interrupted
        // call uses up a round as well.
        for (int i = 0; !m_hasCurrent && i < kMaxSkipped; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = ::recvfrom(Fd(), m_data.get(), kMaxDatagram, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0 && errno == EINTR)
                continue;
            // An empty queue (EAGAIN) and a real socket error end here alike: the callers see no
            // datagram.
            if (n < 0)
                return false;
            m_size = static_cast<size_t>(n);
            m_sourceIp = ToVornIp(from.sin_addr);
            m_sourcePort = ntohs(from.sin_port);
            m_hasCurrent = n > 0;
        }
        return m_hasCurrent;
    }

    std::mutex m_mutex;
    bool m_hasCurrent = false;
    std::unique_ptr<uint8_t[]> m_data; // kMaxDatagram bytes, allocated once
    size_t m_size = 0;
    uint32_t m_sourceIp = 0;
    uint32_t m_sourcePort = 0;
};

// A non-blocking datagram socket, bound to the Vorn port when it is not 0
// or `always` (a client socket with port 0 is bound by the host when it
// first sends); not open, with errno set, when that fails.
HostFd OpenBound(uint32_t port, bool always)
{
    int hostPort = HostPort(port);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Checked before a socket exists. errno is set by hand because the callers report the failure
    // with HostFailure() and pass no reason.
    if (hostPort < 0 || !BindAddress(local.sin_addr)) {
        errno = EINVAL;
        return HostFd();
    }
    HostFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Returns either the failed descriptor, with errno from socket(), or a client socket that
    // needs no fixed port.
    if (!fd.IsOpen() || (!always && port == 0))
        return fd;
    // A listener gets here even with port 0: it never sends, so without bind the host would give
    // it no port to receive on.
    local.sin_port = htons(static_cast<uint16_t>(hostPort));
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        return HostFd();
    return fd;
}

// Frees the handle; a wait that still holds the object keeps a number that
// no longer holds the port.
template <class T>
bool Release(uint16_t handle, HandleType type)
{
    std::shared_ptr<T> object;
    if (!TakeHandle(handle, type, object))
        return false;
    // The local pointer keeps the object, and so its descriptor number, alive until this call has
    // returned.
    RetireDescriptor(object->Fd());
    return true;
}

} // namespace

bool CreateUdpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::CreateUdpSocket))
        return false;
    int hostRemote = HostPort(remotePort);
    // Port 0 names no peer. Refusing a mapped port of 0 or below also keeps the cast to 16 bits
    // below meaningful.
    if (remotePort == 0 || hostRemote <= 0)
        return HostFailure(EINVAL);
    HostFd fd = OpenBound(localPort, false);
    if (!fd.IsOpen())
        return HostFailure();
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = ToHostIp(ip);
    remote.sin_port = htons(static_cast<uint16_t>(hostRemote));
    // On a datagram socket connect sends nothing. It fixes the peer, so that send needs no
    // address, the host passes on only that peer's datagrams, and a refused datagram shows up as
    // an error of a later call.
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0)
        return HostFailure();
    return StoreHandle(HandleType::kUdpSocket, std::make_shared<UdpEndpoint>(std::move(fd)), handle);
}

bool CloseUdpSocket(uint16_t handle)
{
    if (ServiceFails(Gate::CloseUdpSocket))
        return false;
    return Release<UdpEndpoint>(handle, HandleType::kUdpSocket);
}

bool WriteUdpSocket(uint16_t handle, const void* data, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::WriteUdpSocket))
        return false;
    std::shared_ptr<UdpEndpoint> endpoint;
    if (!LookupHandle(handle, HandleType::kUdpSocket, endpoint))
        return false;
    // Null data is accepted with size 0, which sends an empty datagram and succeeds with done 0.
    if (!data && size > 0)
        return HostFailure(EFAULT);
    ssize_t n;
    do
        n = ::send(endpoint->Fd(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return HostFailure();
    done = static_cast<uint32_t>(n);
    return true;
}

bool ReadUdpSocket(uint16_t handle, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadUdpSocket))
        return false;
    std::shared_ptr<UdpEndpoint> endpoint;
    if (!LookupHandle(handle, HandleType::kUdpSocket, endpoint))
        return false;
    if (!buffer)
        return HostFailure(EFAULT);
    // Must return before recv: a receive of 0 bytes would still take the next datagram off the
    // queue and lose it.
    if (size == 0)
        return true;
    ssize_t n;
    do
        n = ::recv(endpoint->Fd(), buffer, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // An empty queue fails here with EAGAIN, while an empty datagram is a success with done 0.
    if (n < 0)
        return HostFailure();
    done = static_cast<uint32_t>(n);
    return true;
}

bool QueryUdpSocket(uint16_t handle, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::QueryUdpSocket))
        return false;
    std::shared_ptr<UdpEndpoint> endpoint;
    if (!LookupHandle(handle, HandleType::kUdpSocket, endpoint))
        return false;
    int waiting = 0;
    // For a UDP socket Linux reports the size of the first queued datagram, not the sum of all. An
    // empty datagram therefore gives 0, just like an empty queue.
    if (::ioctl(endpoint->Fd(), FIONREAD, &waiting) < 0)
        return HostFailure();
    count = static_cast<uint32_t>(std::max(waiting, 0));
    return true;
}

bool AddUdpToWait(uint16_t wait, uint16_t handle, uintptr_t id)
{
    if (ServiceFails(Gate::AddUdpToWait))
        return false;
    std::shared_ptr<UdpEndpoint> endpoint;
    // The wait receives the shared pointer, so the endpoint outlives its handle for as long as it
    // is a member.
    return LookupHandle(handle, HandleType::kUdpSocket, endpoint) && JoinWait(wait, id, endpoint);
}

bool CreateUdpListen(uint32_t port, uint32_t bufferSize, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::CreateUdpListen))
        return false;
    HostFd fd = OpenBound(port, true);
    if (!fd.IsOpen())
        return HostFailure();
    if (bufferSize > 0) {
        // The cap of 16777216 keeps the value positive as an int; 0x80000000 would turn negative.
        // The result is not checked, as the listener also works with the host's default buffer.
        int size = static_cast<int>(std::min<uint32_t>(bufferSize, 1u << 24));
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return StoreHandle(HandleType::kUdpListen, std::make_shared<UdpListener>(std::move(fd)), handle);
}

bool CloseUdpListen(uint16_t handle)
{
    if (ServiceFails(Gate::CloseUdpListen))
        return false;
    return Release<UdpListener>(handle, HandleType::kUdpListen);
}

bool GetUdpListenSize(uint16_t handle, uint32_t& size)
{
    size = 0;
    if (ServiceFails(Gate::GetUdpListenSize))
        return false;
    std::shared_ptr<UdpListener> listener;
    if (!LookupHandle(handle, HandleType::kUdpListen, listener))
        return false;
    // An empty queue is a success with size 0 here, whereas the source, read and next calls fail
    // with EAGAIN.
    size = listener->Size();
    return true;
}

bool GetUdpListenSourceIp(uint16_t handle, uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::GetUdpListenSourceIp))
        return false;
    std::shared_ptr<UdpListener> listener;
    uint32_t port = 0;
    // Source delivers address and port together; the half not asked for goes to a local.
    // HostFailure records the reason and yields false, so the whole expression is false when
    // nothing is queued.
    return LookupHandle(handle, HandleType::kUdpListen, listener) && (listener->Source(ip, port) || HostFailure(EAGAIN));
}

bool GetUdpListenSourcePort(uint16_t handle, uint32_t& port)
{
    port = 0;
    if (ServiceFails(Gate::GetUdpListenSourcePort))
        return false;
    std::shared_ptr<UdpListener> listener;
    uint32_t ip = 0;
    return LookupHandle(handle, HandleType::kUdpListen, listener) && (listener->Source(ip, port) || HostFailure(EAGAIN));
}

bool ReadUdpListen(uint16_t handle, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadUdpListen))
        return false;
    std::shared_ptr<UdpListener> listener;
    if (!LookupHandle(handle, HandleType::kUdpListen, listener))
        return false;
    if (!buffer && size > 0)
        return HostFailure(EFAULT);
    return listener->Read(buffer, size, done) || HostFailure(EAGAIN);
}

bool NextUdpListen(uint16_t handle)
{
    if (ServiceFails(Gate::NextUdpListen))
        return false;
    std::shared_ptr<UdpListener> listener;
    return LookupHandle(handle, HandleType::kUdpListen, listener) && (listener->Next() || HostFailure(EAGAIN));
}

bool AddUdpListenToWait(uint16_t wait, uint16_t handle, uintptr_t id)
{
    if (ServiceFails(Gate::AddUdpListenToWait))
        return false;
    std::shared_ptr<UdpListener> listener;
    // Joined as a listener, so the wait calls the IsWaitReady that knows about the current
    // datagram.
    return LookupHandle(handle, HandleType::kUdpListen, listener) && JoinWait(wait, id, listener);
}
