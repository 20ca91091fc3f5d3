/*
 * Runs the time synchronisation against a small NTP server on the loopback interface, once
 * answering and once silent. The server's thread takes a request, counts it and replies with the
 * host's time plus a fixed offset. The machine file sends port 123 to the port the server was
 * given, so no real time server is involved. The result is judged by how far the calendar then
 * stands from the host clock.
 */
#include "kernel/time_sync.h"

#include "kernel/host_time.h"
#include "kernel/sntp.h"
#include "kernel/time.h"
#include "tests/common/temp_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

constexpr int64_t kSecond = 1000000000;

int64_t HostNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Network byte order: the lowest byte of the value goes into bytes[7], and each step shifts the
// next one down.
void PutBig64(uint8_t* bytes, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

// A time server on a loopback port whose clock runs `offsetNs` ahead of the
// host's; one that never answers when `answers` is false. Its thread ends
// with the object.
class NtpResponder {
public:
    NtpResponder(int64_t offsetNs, bool answers) : m_offsetNs(offsetNs), m_answers(answers)
    {
        // The port is left at 0, so the system picks a free one and getsockname tells which. If a
        // step fails, Port() stays 0 and no thread is started, which is why the tests check the
        // port first.
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) < 0)
            return;
        m_port = ntohs(local.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~NtpResponder()
    {
        // The flag has to be set before the join, and the socket is closed only after it, since
        // Serve() uses the descriptor until it returns.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    int Port() const { return m_port; }
    int Requests() const { return m_requests; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms limit lets the loop see m_stop even when no request arrives.
            if (poll(&p, 1, 50) <= 0)
                continue;
            uint8_t packet[kNtpPacketSize];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length) !=
                static_cast<ssize_t>(kNtpPacketSize))
                continue;
            // Counted before the check for a silent server, so that unanswered requests can be
            // counted too.
            ++m_requests;
            if (!m_answers)
                continue;
            uint8_t reply[kNtpPacketSize] = {};
            // A version 4 client request starts with 0x23; masking leaves 0x20, and mode 4 makes
            // it 0x24.
            reply[0] = static_cast<uint8_t>((packet[0] & 0x38) | 4); // the request's version, server
            reply[1] = 2;
            // Returns the client's transmit timestamp as the originate timestamp, by which a
            // client can match a reply to its request.
            std::memcpy(reply + 24, packet + 40, 8);
            uint64_t now = ToNtpTimestamp(HostNowNs() + m_offsetNs);
            PutBig64(reply + 32, now);
            PutBig64(reply + 40, now);
            sendto(m_fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int64_t m_offsetNs;
    bool m_answers;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

// The calendar's distance from the host clock, in seconds.
double CalendarAhead()
{
    uint64_t calendar = 0;
    GetDateTime(calendar);
    int64_t now = HostNowNs();
    uint64_t host = HostToKernelTime(now / kSecond, now % kSecond);
    // Kernel time counts 1/2^32 of an hour, so 2^32 units make 3600 seconds. The cast to signed
    // turns a calendar behind the host into a negative number.
    return static_cast<double>(static_cast<int64_t>(calendar - host)) * 3600.0 / 4294967296.0;
}

using TimeSync = TempMachine;

} // namespace

TEST_F(TimeSync, TakesTheServersTimeAndLeavesTheHostClock)
{
    const int64_t ahead = 3 * 365 * 86400LL;
    NtpResponder server(ahead * kSecond, true);
    ASSERT_NE(server.Port(), 0);
    UseMachine("net.port.123 = " + std::to_string(server.Port()) + "\n");
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(SyncNtpTime(0x0100007F)) << LastHostError();
    EXPECT_NEAR(CalendarAhead(), static_cast<double>(ahead), 2.0);
    EXPECT_LE(std::time(nullptr) - before, 5); // the host clock went on as before
    EXPECT_EQ(server.Requests(), 1);
}

TEST_F(TimeSync, ServerThatNeverAnswersFailsInTime)
{
    NtpResponder server(0, false);
    ASSERT_NE(server.Port(), 0);
    UseMachine("net.port.123 = " + std::to_string(server.Port()) + "\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SyncNtpTime(0x0100007F));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(server.Requests(), 2); // asked twice
    // The failed attempt has left the calendar on the host's time.
    EXPECT_NEAR(CalendarAhead(), 0.0, 2.0);
}
