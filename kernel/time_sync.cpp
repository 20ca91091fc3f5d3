#include "kernel/time_sync.h"

#include "kernel/host_time.h"
#include "kernel/service_call.h"
#include "kernel/sntp.h"
#include "kernel/time.h"
#include "kernel/udp.h"
#include "kernel/waits.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int kAttempts = 2;
constexpr uint32_t kReplyMs = 1500;
// Datagrams looked at for one request before it counts as unanswered.
constexpr int kMaxReplies = 16;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t HostNowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// A UDP socket and a wait on it, released at the end of a request.
struct Exchange {
    uint16_t socket = 0;
    uint16_t wait = 0;
    ~Exchange()
    {
        if (wait)
            CloseWait(wait);
        if (socket)
            CloseUdpSocket(socket);
    }
};

// One request; true with the server's offset from the host clock.
bool Ask(uint32_t ip, int64_t& offsetNs)
{
    Exchange exchange;
    if (!CreateUdpSocket(ip, 0, kNtpPort, exchange.socket) || !CreateWait(exchange.wait) ||
        !AddUdpToWait(exchange.wait, exchange.socket, 1))
        return false;
    uint8_t request[kNtpPacketSize];
    int64_t sent = HostNowNs();
    BuildNtpRequest(sent, request);
    uint32_t done = 0;
    uint64_t deadline = 0;
    if (!WriteUdpSocket(exchange.socket, request, sizeof request, done) || !GetSystemTime(deadline))
        return false;
    deadline += static_cast<uint64_t>(kReplyMs) * kUnitsPerMillisecond;
    for (int reply = 0; reply < kMaxReplies; ++reply) {
        uintptr_t id = 0;
        if (!WaitUntil(exchange.wait, deadline, id) || id == 0)
            return HostFailure(ETIMEDOUT);
        uint8_t answer[kNtpPacketSize + 1];
        if (ReadUdpSocket(exchange.socket, answer, sizeof answer, done) &&
            ReadNtpReply(answer, done, request, sent, HostNowNs(), offsetNs))
            return true;
    }
    return HostFailure(ETIMEDOUT);
}

} // namespace

bool SyncNtpTime(uint32_t ip)
{
    if (ServiceFails(Gate::SyncNtpTime))
        return false;
    int64_t offset = 0;
    bool answered = false;
    for (int attempt = 0; attempt < kAttempts && !answered; ++attempt)
        answered = Ask(ip, offset);
    if (!answered)
        return false;
    // The calendar becomes the server's time, in local time, from now on.
    int64_t serverNow = HostNowNs() + offset;
    uint64_t calendar = HostToKernelTime(serverNow / kNanosecondsPerSecond, serverNow % kNanosecondsPerSecond);
    uint64_t system = 0;
    if (!GetSystemTime(system))
        return false;
    return AdjustDateTime(static_cast<int64_t>(calendar - system));
}
