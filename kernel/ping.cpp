#include "kernel/ping.h"

#include "kernel/host_fd.h"
#include "kernel/host_socket.h"
#include "kernel/icmp_echo.h"
#include "kernel/net_address.h"
#include "kernel/service_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPayloadSize = 56;
// Packets looked at after one wake-up before the deadline is checked again.
constexpr int kPacketsPerWake = 64;

struct IcmpSocket {
    HostFd fd;
    bool raw = false; // a raw socket sees IPv4 headers and every host's echo traffic
};

// The datagram socket first (it sees only its own replies), else a raw one;
// false with errno set to why neither opened.
bool OpenIcmp(IcmpSocket& socket)
{
    socket.fd.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    if (socket.fd.IsOpen())
        return true;
    int datagramError = errno;
    socket.fd.Reset(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    socket.raw = socket.fd.IsOpen();
    if (!socket.raw && errno != EPERM && errno != EACCES)
        errno = datagramError;
    return socket.raw;
}

std::vector<uint8_t> Payload(uint16_t sequence)
{
    std::vector<uint8_t> payload(kPayloadSize);
    uint64_t stamp = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = i < 8 ? static_cast<uint8_t>(stamp >> (8 * i)) : static_cast<uint8_t>(i + sequence);
    return payload;
}

// Takes what arrived; true when the reply to `request` from `ip` was among it.
bool ReceiveReply(const IcmpSocket& socket, uint32_t ip, const std::vector<uint8_t>& request)
{
    uint8_t packet[2048];
    for (int i = 0; i < kPacketsPerWake; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(socket.fd.Get(), packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (ToVornIp(from.sin_addr) == ip &&
            IsEchoReply(packet, static_cast<size_t>(n), socket.raw, socket.raw, request))
            return true;
    }
    return false;
}

} // namespace

bool PingHost(uint32_t ip, uint32_t timeoutMs)
{
    if (ServiceFails(Gate::PingHost))
        return false;
    IcmpSocket socket;
    if (!OpenIcmp(socket))
        return HostFailure();
    static std::atomic<uint16_t> sequences{0};
    uint16_t sequence = ++sequences;
    // The datagram socket puts its own identifier into the request.
    uint16_t identifier = static_cast<uint16_t>(::getpid());
    std::vector<uint8_t> request = BuildEchoRequest(identifier, sequence, Payload(sequence));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = ToHostIp(ip);
    if (::sendto(socket.fd.Get(), request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0)
        return HostFailure();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ReceiveReply(socket, ip, request))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return HostFailure(ETIMEDOUT);
        PollFor(socket.fd.Get(), POLLIN, static_cast<int>(std::min<long long>(left, 1000)));
    }
}

bool CanPingHosts()
{
    TraceHostedCall("CanPingHosts");
    IcmpSocket socket;
    return OpenIcmp(socket) || HostFailure();
}
