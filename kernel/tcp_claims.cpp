#include "kernel/tcp_claims.h"

#include "kernel/net_address.h"
#include "kernel/service_call.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

namespace {

constexpr int kPortAttempts = 64; // ports of the range tried before the host searches itself

// Fixed passive ports and the passive connection that holds each.
std::mutex g_claimMutex;
std::map<int, std::weak_ptr<TcpConnection>> g_claims;

struct PortRange {
    uint32_t first = 32768;
    uint32_t last = 60999;
};

// The host's range of ports for its own choice, read once.
const PortRange& ChoiceRange()
{
    static const PortRange range = [] {
        PortRange read;
        if (FILE* file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "re")) {
            unsigned first = 0, last = 0;
            if (std::fscanf(file, "%u %u", &first, &last) == 2 && first > 0 && first <= last && last <= 65535)
                read = PortRange{first, last};
            std::fclose(file);
        }
        return read;
    }();
    return range;
}

// A listening socket on a port that the kernel picks in turn from the host's
// range, retrying when one is taken: binding port 0 makes the host search its
// ports itself, which grows slow with thousands of sockets in TIME_WAIT. The
// host's own search serves when the tries fail. `port` is what was bound.
HostFd OpenChosenListener(uint32_t& port)
{
    const PortRange& range = ChoiceRange();
    static std::atomic<uint32_t> next{std::random_device{}()};
    uint32_t span = range.last - range.first + 1;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        uint32_t candidate = range.first + next.fetch_add(1) % span;
        HostFd fd = OpenTcpListener(static_cast<int>(candidate), 1);
        if (fd.IsOpen()) {
            port = candidate;
            return fd;
        }
        if (errno != EADDRINUSE)
            break;
    }
    HostFd fd = OpenTcpListener(0, 1);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd.IsOpen() && ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    return fd;
}

bool OpenChosen(uint32_t ip, std::shared_ptr<TcpConnection>& connection)
{
    uint32_t port = 0;
    HostFd fd = OpenChosenListener(port);
    if (!fd.IsOpen())
        return HostFailure();
    connection = std::make_shared<TcpConnection>(std::move(fd), TcpState::kPending, ip, port);
    return true;
}

} // namespace

bool OpenPassiveConnection(uint32_t ip, uint32_t localPort, std::shared_ptr<TcpConnection>& connection)
{
    int hostPort = HostPort(localPort);
    if (hostPort < 0)
        return HostFailure(EINVAL);
    if (hostPort == 0)
        return OpenChosen(ip, connection);
    std::lock_guard<std::mutex> lock(g_claimMutex);
    auto& claim = g_claims[hostPort];
    // While another passive connection waits on the fixed port, a client
    // told that port could reach the wrong one: this one takes another port.
    if (auto holder = claim.lock(); holder && holder->StateIs(TcpState::kPending))
        return OpenChosen(ip, connection);
    HostFd fd = OpenTcpListener(hostPort, 1);
    if (!fd.IsOpen())
        return OpenChosen(ip, connection);
    connection = std::make_shared<TcpConnection>(std::move(fd), TcpState::kPending, ip,
                                                 static_cast<uint32_t>(hostPort));
    claim = connection;
    return true;
}
