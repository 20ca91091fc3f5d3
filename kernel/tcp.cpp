/*
 * Implements TCP services as thin functions over handles. A service resets its output, passes its
 * gate or traces the call, turns the 16-bit handle into a shared_ptr, lets the TcpConnection or
 * TcpListener do the work, and turns an error number into a recorded reason and false. Connections
 * come from an active connect, a passive open or an accept, and end up in the same handle table.
 * The shared_ptr keeps the object alive for the length of a call even when another thread deletes
 * the handle meanwhile. Address services and the name lookup at the end need no handle.
 */
#include "kernel/tcp.h"

#include "kernel/file_handles.h"
#include "kernel/handle_lookup.h"
#include "kernel/host_names.h"
#include "kernel/net_address.h"
#include "kernel/service_call.h"
#include "kernel/tcp_claims.h"
#include "kernel/tcp_connection.h"
#include "kernel/wait_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// A connected socket from `localPort` (0: any) to ip:remotePort, waiting at
// most timeoutMs; not open, with the reason recorded, when that fails.
HostFd Connect(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs)
{
    // The port is later cut to 16 bits, so 65616 would otherwise quietly connect to port 80.
    if (remotePort > 65535) {
        HostFailure(EINVAL);
        return HostFd();
    }
    HostFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The error arrives by value, so errno is read before Reset closes the socket and can change
    // it.
    auto fail = [&fd](int error) {
        fd.Reset();
        HostFailure(error);
        return HostFd();
    };
    if (!fd.IsOpen())
        return fail(errno);
    // Only a fixed local port needs a bind; with 0 the host picks the local address and port
    // during connect.
    if (localPort != 0) {
        int hostPort = HostPort(localPort);
        // Lets the bind succeed while earlier connections from the same port are still in
        // TIME_WAIT.
        int one = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // A negative HostPort result is clamped only for the cast; the next check still rejects it
        // with EINVAL.
        local.sin_port = htons(static_cast<uint16_t>(std::max(hostPort, 0)));
        if (hostPort < 0 || !BindAddress(local.sin_addr))
            return fail(EINVAL);
        if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
            return fail(errno);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = ToHostIp(ip);
    remote.sin_port = htons(static_cast<uint16_t>(remotePort));
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0) {
        // The socket is non-blocking, so EINPROGRESS is the normal answer and means the handshake
        // is still running.
        if (errno != EINPROGRESS)
            return fail(errno);
        // PollFor takes a signed int: a timeout of 4294967295 would turn negative, so it is capped
        // at 1073741824 ms, about 12 days.
        if (!PollFor(fd.Get(), POLLOUT, static_cast<int>(std::min<uint32_t>(timeoutMs, 1u << 30))))
            return fail(ETIMEDOUT);
        // Becoming writable only says that the attempt is over. SO_ERROR tells how it went, for
        // example ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return fail(error);
    }
    TuneConnected(fd.Get());
    return fd;
}

bool StoreConnection(std::shared_ptr<TcpConnection> connection, uint16_t& handle)
{
    return StoreHandle(HandleType::kTcpConnection, std::move(connection), handle);
}

bool FindConnection(uint16_t handle, std::shared_ptr<TcpConnection>& connection)
{
    return LookupHandle(handle, HandleType::kTcpConnection, connection);
}

// The address of the socket's own end or its peer's; ENOTCONN before the
// connection is established.
bool FindAddress(uint16_t handle, bool remote, sockaddr_in& address)
{
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    return connection->Address(remote, address) || HostFailure(ENOTCONN);
}

} // namespace

bool OpenTcpConnection(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs,
                       uint32_t /*bufferSize*/, uint16_t& handle)
{
    // Cleared before the gate, so every failure leaves the caller with 0 and not a stale handle.
    handle = 0;
    if (ServiceFails(Gate::OpenTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    // The passive path only starts listening and returns at once; timeoutMs plays no part here,
    // and the peer is accepted later in WaitTcpConnected.
    if (remotePort == 0) {
        if (!OpenPassiveConnection(ip, localPort, connection))
            return false;
    } else {
        HostFd fd = Connect(ip, localPort, remotePort, timeoutMs);
        // Connect has already recorded the reason.
        if (!fd.IsOpen())
            return false;
        connection = std::make_shared<TcpConnection>(std::move(fd), TcpState::kConnected);
    }
    return StoreConnection(std::move(connection), handle);
}

bool WaitTcpConnected(uint16_t handle, uint32_t timeoutMs)
{
    if (ServiceFails(Gate::WaitTcpConnected))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // The result is 0, ENOTCONN for a closed connection or ETIMEDOUT. A pending connection tries
    // to accept once before the deadline is checked, so timeoutMs 0 works as a poll.
    int error = connection->WaitConnected(timeoutMs);
    return error == 0 || HostFailure(error);
}

bool CloseTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::CloseTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // Sends the queue and shuts down the sending side, but leaves the handle in the table. Success
    // means the handle was found, not that the peer received everything.
    connection->Close();
    return true;
}

bool DeleteTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::DeleteTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!TakeHandle(handle, HandleType::kTcpConnection, connection))
        return false;
    // Closed explicitly, since a wait or another thread may still share the object. After an
    // earlier CloseTcpConnection this does nothing, because the state is already kClosed.
    connection->Close();
    return true;
}

bool IsTcpConnectionOpen(uint16_t handle, bool& open)
{
    open = false;
    if (ServiceFails(Gate::IsTcpConnectionOpen))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // The peer's end of the stream shows here only after a read has met it; until then the
    // connection counts as open.
    open = connection->IsOpen();
    return true;
}

bool ReadTcpConnection(uint16_t handle, void* buffer, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::ReadTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    int error = 0;
    // Reads below 65536 bytes go through the connection's buffer: a read of 1 byte may fetch 500
    // from the host and leave 499 for later calls. Size 0 succeeds at once with done 0.
    done = connection->Read(buffer, size, error);
    return error == 0 || HostFailure(error);
}

bool WriteTcpConnection(uint16_t handle, const void* data, uint32_t size, uint32_t& done)
{
    done = 0;
    if (ServiceFails(Gate::WriteTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // Write gives either the full size or 0, so a closed or broken connection shows in `done`, not
    // in the return value.
    done = connection->Write(data, size);
    return true;
}

bool PushTcpConnection(uint16_t handle)
{
    if (ServiceFails(Gate::PushTcpConnection))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // An empty queue on an open connection is a success; a connection closed without an error
    // gives ENOTCONN.
    int error = connection->Push();
    return error == 0 || HostFailure(error);
}

bool SendFileOnTcpConnection(uint16_t handle, uint16_t file, uint64_t& sent)
{
    TraceHostedCall("SendFileOnTcpConnection");
    // Must start at 0: SendFile adds to it, and switches from sendfile to its buffered copy only
    // while nothing has been sent.
    sent = 0;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    int error = 0;
    // `position` is a reference that SendFile moves with each part sent, so after a failure it
    // matches `sent`.
    bool found = UseFilePosition(file, [&](int fd, bool device, int64_t& position) {
        error = connection->SendFile(fd, device, position, sent);
    });
    return found && (error == 0 || HostFailure(error));
}

bool IsTcpDataSent(uint16_t handle, bool& sent)
{
    sent = false;
    if (ServiceFails(Gate::IsTcpDataSent))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // Also true for a connection that is broken or not connected, so true alone does not prove
    // delivery.
    sent = connection->IsDataSent();
    return true;
}

bool WaitTcpDataSent(uint16_t handle, uint32_t timeoutMs, bool& sent)
{
    TraceHostedCall("WaitTcpDataSent");
    sent = false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // This does not send the queue: bytes still queued on an open connection keep it waiting until
    // the timeout, so push first. The pauses run 20, 40, 80 microseconds and so on up to 1000.
    sent = connection->WaitDataSent(timeoutMs);
    return true;
}

bool GetTcpRemoteIp(uint16_t handle, uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::GetTcpRemoteIp))
        return false;
    sockaddr_in address{};
    if (!FindAddress(handle, true, address))
        return false;
    ip = ToVornIp(address.sin_addr);
    return true;
}

bool GetTcpRemotePort(uint16_t handle, uint32_t& port)
{
    port = 0;
    if (ServiceFails(Gate::GetTcpRemotePort))
        return false;
    sockaddr_in address{};
    if (!FindAddress(handle, true, address))
        return false;
    port = ntohs(address.sin_port);
    return true;
}

bool GetTcpLocalPort(uint16_t handle, uint32_t& port)
{
    port = 0;
    if (ServiceFails(Gate::GetTcpLocalPort))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    sockaddr_in address{};
    // Address refuses while a passive connection is pending; the port stored when it began to
    // listen is reported then.
    port = connection->Address(false, address) ? ntohs(address.sin_port) : connection->LocalPort();
    return true;
}

// A hosted addition without a gate of its own: the programs announce the
// address their peer reached.
bool GetTcpLocalIp(uint16_t handle, uint32_t& ip)
{
    ip = 0;
    TraceHostedCall("GetTcpLocalIp");
    sockaddr_in address{};
    if (!FindAddress(handle, false, address))
        return false;
    ip = ToVornIp(address.sin_addr);
    return true;
}

bool GetTcpConnectionInfo(uint16_t handle, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::GetTcpConnectionInfo))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // Adds what the connection has buffered to what the host still holds: 499 buffered and 200
    // waiting give 699.
    count = connection->Unread();
    return true;
}

bool QueryTcpConnectionLimit(uint16_t handle, uint32_t& count)
{
    count = 0;
    if (ServiceFails(Gate::QueryTcpConnectionLimit))
        return false;
    std::shared_ptr<TcpConnection> connection;
    if (!FindConnection(handle, connection))
        return false;
    // Adds the connection's queue to the host's unacknowledged bytes: 300 queued and 1000 in
    // flight give 1300.
    count = connection->Unsent();
    return true;
}

bool AddTcpToWait(uint16_t wait, uint16_t handle, uintptr_t id)
{
    if (ServiceFails(Gate::AddTcpToWait))
        return false;
    std::shared_ptr<TcpConnection> connection;
    // Readiness also looks at the connection's own buffer, since bytes already taken from the host
    // no longer make the descriptor readable.
    return FindConnection(handle, connection) && JoinWait(wait, id, connection);
}

bool CreateTcpListen(uint32_t port, uint32_t maxConnections, uint32_t /*bufferSize*/, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::CreateTcpListen))
        return false;
    // The cap keeps the cast to int positive, and OpenTcpListener raises 0 to 1: 0 becomes 1,
    // 100000 becomes 4096.
    HostFd fd = OpenTcpListener(HostPort(port), static_cast<int>(std::min<uint32_t>(maxConnections, 4096)));
    if (!fd.IsOpen())
        return HostFailure();
    return StoreHandle(HandleType::kTcpListen, std::make_shared<TcpListener>(std::move(fd)), handle);
}

bool AcceptTcpConnection(uint16_t listen, uint16_t& handle)
{
    handle = 0;
    if (ServiceFails(Gate::AcceptTcpConnection))
        return false;
    std::shared_ptr<TcpListener> listener;
    if (!LookupHandle(listen, HandleType::kTcpListen, listener))
        return false;
    HostFd fd;
    // An interrupted call or a peer that gave up while queued says nothing about the next one, so
    // both are retried. The listener is non-blocking, so an empty backlog ends the loop with
    // EAGAIN.
    do
        fd.Reset(::accept4(listener->Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    while (!fd.IsOpen() && (errno == EINTR || errno == ECONNABORTED));
    if (!fd.IsOpen())
        return HostFailure();
    TuneConnected(fd.Get());
    return StoreConnection(std::make_shared<TcpConnection>(std::move(fd), TcpState::kConnected), handle);
}

bool CloseTcpListen(uint16_t listen)
{
    if (ServiceFails(Gate::CloseTcpListen))
        return false;
    std::shared_ptr<TcpListener> listener;
    if (!TakeHandle(listen, HandleType::kTcpListen, listener))
        return false;
    // A wait may still hold the listener: the port itself is released now.
    RetireDescriptor(listener->Fd());
    return true;
}

bool AddTcpListenToWait(uint16_t wait, uint16_t listen, uintptr_t id)
{
    if (ServiceFails(Gate::AddTcpListenToWait))
        return false;
    std::shared_ptr<TcpListener> listener;
    return LookupHandle(listen, HandleType::kTcpListen, listener) && JoinWait(wait, id, listener);
}

bool GetOwnIpAddress(uint32_t& ip)
{
    ip = 0;
    if (ServiceFails(Gate::GetOwnIpAddress))
        return false;
    in_addr bound{};
    // The wildcard address is no address a peer could use, so it falls through to the interfaces.
    if (BindAddress(bound) && bound.s_addr != htonl(INADDR_ANY)) {
        ip = ToVornIp(bound);
        return true;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry && ip == 0; entry = entry->ifa_next) {
            // An interface entry can lack an address, so the pointer is tested before its family.
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP)
                && !(entry->ifa_flags & IFF_LOOPBACK))
                ip = ToVornIp(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr);
        }
        ::freeifaddrs(list);
    }
    // Reached with 0 when no interface fits or the list could not be read. The lowest byte is the
    // first octet: 7F, 00, 00, 01 is 127.0.0.1.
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
        return HostFailure(EINVAL);
    in_addr address{};
    // Takes only the full four-part form and comes first, so a numeric address never reaches the
    // name lookups.
    if (::inet_pton(AF_INET, name, &address) == 1) {
        ip = ToVornIp(address);
        return true;
    }
    if (FindKnownHostName(name, ip))
        return true;
    addrinfo hints{};
    // Restricting the results to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int found = ::getaddrinfo(name, nullptr, &hints, &result);
    // Only EAI_SYSTEM leaves its reason in errno; the other codes are getaddrinfo's own numbers,
    // so their text is recorded instead.
    if (found == EAI_SYSTEM)
        return HostFailure();
    if (found != 0)
        return ReasonFailure(::gai_strerror(found));
    if (!result)
        return HostFailure(ENOENT);
    // Takes the first result, and copies the address out before the list is freed.
    ip = ToVornIp(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr);
    ::freeaddrinfo(result);
    return true;
}
