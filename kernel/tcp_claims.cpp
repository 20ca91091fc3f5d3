#include "kernel/tcp_claims.h"

#include "kernel/net_address.h"
#include "kernel/service_call.h"

#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

// Fixed passive ports and the passive connection that holds each.
std::mutex g_claimMutex;
std::map<int, std::weak_ptr<TcpConnection>> g_claims;

// A connection on the inert descriptor: it never connects.
bool OpenRefused(uint32_t ip, int hostPort, std::shared_ptr<TcpConnection>& connection)
{
    HostFd inert = OpenInertDescriptor();
    if (!inert.IsOpen())
        return HostFailure();
    connection = std::make_shared<TcpConnection>(std::move(inert), TcpState::kRefused, ip,
                                                 static_cast<uint32_t>(hostPort));
    return true;
}

} // namespace

bool OpenPassiveConnection(uint32_t ip, uint32_t localPort, std::shared_ptr<TcpConnection>& connection)
{
    int hostPort = HostPort(localPort);
    if (hostPort < 0)
        return HostFailure(EINVAL);
    if (hostPort == 0) {
        HostFd fd = OpenTcpListener(0, 1);
        if (!fd.IsOpen())
            return HostFailure();
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length);
        connection = std::make_shared<TcpConnection>(std::move(fd), TcpState::kPending, ip, ntohs(local.sin_port));
        return true;
    }
    std::lock_guard<std::mutex> lock(g_claimMutex);
    auto& claim = g_claims[hostPort];
    if (auto holder = claim.lock(); holder && holder->StateIs(TcpState::kPending)) {
        // The peer of this request may reach the holder's port: the holder
        // keeps only a peer that is already there and then lets go.
        if (holder->PeerIp() == ip)
            holder->Yield();
        return OpenRefused(ip, hostPort, connection);
    }
    HostFd fd = OpenTcpListener(hostPort, 1);
    if (fd.IsOpen())
        connection = std::make_shared<TcpConnection>(std::move(fd), TcpState::kPending, ip,
                                                     static_cast<uint32_t>(hostPort));
    else if (!OpenRefused(ip, hostPort, connection))
        return false;
    claim = connection;
    return true;
}
