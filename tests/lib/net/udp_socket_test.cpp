#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "kernel/udp.h"
#include "lib/net/udp_socket.h"
#include "lib/net/udp_socket_listner.h"
#include "tests/common/temp_machine.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;
// Vorn ports of the tests, mapped to free host ports.
constexpr uint32_t kPortA = 7001;
constexpr uint32_t kPortB = 7002;
constexpr uint32_t kListenPort = 7003;

// A loopback machine whose Vorn ports 7001 to 7003 are free host UDP ports;
// every handle a test takes must be given back.
class UdpMachine : public TempMachine {
protected:
    void SetUp() override
    {
        std::mt19937 random(std::random_device{}());
        // Three ports in a row that all open; a few tries at most.
        bool mapped = false;
        for (int attempt = 0; attempt < 50 && !mapped; ++attempt) {
            m_hostPortA = 20000 + random() % 40000;
            UseMachine("net.bind = 127.0.0.1\nnet.port." + std::to_string(kPortA) + " = " + std::to_string(m_hostPortA) +
                       "\nnet.port." + std::to_string(kPortB) + " = " + std::to_string(m_hostPortA + 1) + "\nnet.port." +
                       std::to_string(kListenPort) + " = " + std::to_string(m_hostPortA + 2) + "\n");
            mapped = true;
            for (uint32_t port : {kPortA, kPortB, kListenPort}) {
                uint16_t handle = 0;
                mapped = mapped && CreateUdpListen(port, 0, handle);
                if (handle)
                    CloseUdpListen(handle);
            }
        }
        ASSERT_TRUE(mapped);
        CheckHandles();
    }

    uint32_t m_hostPortA = 0; // the host port behind kPortA
};

} // namespace

TEST_F(UdpMachine, SocketWithoutKernelSocketAnswersEmpty)
{
    TUdpSocket socket(kLoopback, 0, 0); // no remote port: the kernel refuses it
    char buffer[8];
    EXPECT_TRUE(socket.TDevice::IsOpen());
    EXPECT_EQ(socket.Write("x", 1), 0);
    EXPECT_EQ(socket.WriteString("xy"), 0);
    EXPECT_EQ(socket.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(socket.GetReadCount(), 0u);
    EXPECT_EQ(socket.GetRemoteIp(), kLoopback);
    EXPECT_EQ(socket.IsIdle(), 1);
    EXPECT_EQ(socket.WaitForData(0), 0);
    socket.GetName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "UDP Soc");
}

TEST_F(UdpMachine, SocketsExchangeDatagrams)
{
    TUdpSocket a(kLoopback, kPortA, kPortB);
    TUdpSocket b(kLoopback, kPortB, kPortA);
    EXPECT_EQ(a.GetLocalPort(), kPortA);
    EXPECT_EQ(a.GetRemotePort(), kPortB);
    EXPECT_EQ(b.WaitForData(0), 0);
    EXPECT_EQ(a.WriteString("hello"), 5);
    EXPECT_EQ(a.Write("second", 6), 6);
    ASSERT_EQ(b.WaitForData(5000), 1);
    EXPECT_EQ(b.GetReadCount(), 5u);
    char buffer[16];
    EXPECT_EQ(b.Read(buffer, 3), 3); // the rest of the datagram goes
    EXPECT_EQ(std::string(buffer, 3), "hel");
    ASSERT_EQ(b.WaitForData(5000), 1);
    EXPECT_EQ(b.Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(b.Read(buffer, sizeof buffer), 0); // nothing is there: no wait

    a.Close();
    EXPECT_TRUE(a.TDevice::IsOpen());
    EXPECT_EQ(a.Write("x", 1), 0);
    a.Close(); // the kernel socket went with the first close
}

TEST_F(UdpMachine, ListenerQueuesDatagramsOfEverySender)
{
    TUdpSocketListner listener(kListenPort, 65536);
    ASSERT_TRUE(listener.IsListening());
    TUdpSocket first(kLoopback, kPortA, kListenPort);
    TUdpSocket second(kLoopback, kPortB, kListenPort);
    EXPECT_EQ(listener.HasData(), 0);
    first.WriteString("one");
    second.WriteString("");
    second.WriteString("two!");
    ASSERT_EQ(listener.WaitForData(5000), 1);
    struct Expected {
        const char* text;
        uint32_t port;
    } expected[] = {{"one", m_hostPortA}, {"two!", m_hostPortA + 1}};
    for (const Expected& e : expected) {
        // The empty datagram carries nothing and is passed over.
        for (int i = 0; i < 100 && !listener.HasData(); ++i)
            listener.WaitForData(50);
        ASSERT_EQ(listener.HasData(), 1) << e.text;
        EXPECT_EQ(listener.GetDataSize(), std::string(e.text).size());
        EXPECT_EQ(listener.GetSourceIp(), kLoopback);
        EXPECT_EQ(listener.GetSourcePort(), e.port);
        char buffer[8];
        EXPECT_EQ(listener.Read(buffer, 2), 2);
        EXPECT_EQ(listener.Read(buffer, sizeof buffer), static_cast<int>(std::string(e.text).size()));
        EXPECT_EQ(std::string(buffer, std::string(e.text).size()), e.text);
        listener.Next();
    }
    EXPECT_EQ(listener.HasData(), 0);
    EXPECT_EQ(listener.GetSourceIp(), 0u);

    // The port is held once: a second listener gets no kernel port.
    TUdpSocketListner taken(kListenPort, 0);
    EXPECT_FALSE(taken.IsListening());
    EXPECT_EQ(taken.HasData(), 0);
    EXPECT_EQ(taken.WaitForDataForever(), 0);
}

TEST_F(UdpMachine, EmptyWaitReturnsNothingAfterItsTime)
{
    TUdpSocketListner listener(kListenPort, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(listener.WaitForData(100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
}
