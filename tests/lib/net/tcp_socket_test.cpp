/*
 * Connects pairs of TTcpSocket objects over loopback within one process, and checks the conversion
 * between dotted text and 32-bit addresses. A socket built with remote port 0 listens, and another
 * one connects to the port that GetLocalPort reports. The tests wait with WaitConnected on the
 * listening side before they rely on the pair. A read returns what has arrived, so longer
 * transfers are gathered in loops until 0 comes back, and ReadFailed then tells a failed read from
 * an orderly end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/service.h"
#include "lib/net/ip_address.h"
#include "lib/net/tcp_socket.h"
#include "tests/common/temp_machine.h"

namespace {

// The first part of the address sits in the lowest byte: 0x7F is 127 and the 0x01 at the top is
// the final 1.
constexpr uint32_t kLoopback = 0x0100007F;

// A machine that binds every listener to loopback; every handle a test
// takes must be given back.
class LoopbackMachine : public TempMachine {
protected:
    void SetUp() override
    {
        UseMachine("net.bind = 127.0.0.1\n");
        CheckHandles();
    }
};

TEST(IpAddress, ParseTable)
{
    struct Case {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"1.2.3.4", 0x04030201}, {"1.2.3", 0}, {"a.b.c.d", 0}, {"1.2.256.4", 0x05000201},
        {"1.2.3.256", 0x00030201}, {"127.0.0.1", kLoopback}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIpAddress(c.text), c.address) << c.text;
}

TEST(IpAddress, FormatTable)
{
    struct Case {
        uint32_t address;
        const char* text;
    } cases[] = {{kLoopback, "127.0.0.1"}, {0x04030201, "1.2.3.4"}, {0xFFFFFFFF, "255.255.255.255"}, {0, "0.0.0.0"}};
    for (const Case& c : cases) {
        char buffer[16];
        FormatIpAddress(buffer, c.address);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(LoopbackMachine, OwnAddressIsTheBoundOne)
{
    EXPECT_EQ(OwnIpAddress(), kLoopback);
}

TEST_F(LoopbackMachine, NobodyListening)
{
    // A passive socket that is closed at once frees a port nobody listens on.
    uint32_t port;
    {
        TTcpSocket probe(kLoopback, 0, 1000, 4096);
        port = probe.GetLocalPort();
    }
    ASSERT_NE(port, 0u);
    TTcpSocket socket(kLoopback, port, 1000, 4096);
    char buffer[4];
    EXPECT_FALSE(socket.IsOpen());
    // The qualified call bypasses the socket's own IsOpen. The device beneath stays open although
    // no connection came about, so the two answers must not be taken for one another.
    EXPECT_TRUE(socket.TDevice::IsOpen());
    EXPECT_EQ(socket.Write("x", 1), 0);
    EXPECT_EQ(socket.Read(buffer, 4), 0);
    EXPECT_EQ(socket.WaitConnected(10), 0);
    EXPECT_EQ(socket.GetRemoteIp(), 0xFFFFFFFFu);
    EXPECT_EQ(socket.IsIdle(), 1);
    char name[32];
    socket.GetName(name, sizeof name);
    EXPECT_STREQ(name, "TCP Socket");
}

TEST_F(LoopbackMachine, PassiveAndActiveExchangeBytes)
{
    TTcpSocket passive(kLoopback, 0, 6000, 8192);
    uint32_t port = passive.GetLocalPort();
    ASSERT_NE(port, 0u);
    EXPECT_FALSE(passive.IsOpen()); // nobody connected yet
    TTcpSocket active(kLoopback, port, 6000, 8192);
    ASSERT_TRUE(active.IsOpen());
    ASSERT_EQ(passive.WaitConnected(6000), 1);
    EXPECT_EQ(passive.GetRemoteIp(), kLoopback);
    EXPECT_EQ(passive.GetRemotePort(), active.GetLocalPort());
    // WriteString stops at the embedded zero, so only two bytes go out. The check with
    // WaitForData(0) below confirms that the c behind it was not sent.
    EXPECT_EQ(active.WriteString("ab\0c"), 2);
    active.Push();
    EXPECT_EQ(passive.ReadChar(), 'a');
    EXPECT_EQ(passive.ReadChar(), 'b');
    EXPECT_EQ(passive.WaitForData(0), 0); // nothing more is there
    active.WriteChar('z');
    active.Push();
    EXPECT_EQ(passive.WaitForData(2000), 1);
    EXPECT_EQ(passive.ReadChar(), 'z');
    active.Close();
    EXPECT_FALSE(active.IsOpen());
    EXPECT_TRUE(active.TDevice::IsOpen());
    active.Close(); // a second close reaches the kernel again and is harmless
    // ReadChar returns 0 at the end of the connection, which by itself looks like a zero byte or
    // an error. ReadFailed and IsOpen settle which it was.
    EXPECT_EQ(passive.ReadChar(), 0); // the peer ended the connection
    EXPECT_FALSE(passive.ReadFailed()); // in order: not a failure
    EXPECT_FALSE(passive.IsOpen());
}

TEST_F(LoopbackMachine, SmallAndLargeReadsKeepTheByteOrder)
{
    TTcpSocket passive(kLoopback, 0, 6000, 8192);
    TTcpSocket active(kLoopback, passive.GetLocalPort(), 6000, 8192);
    ASSERT_EQ(passive.WaitConnected(6000), 1);
    std::string sent(150000, '\0');
    // The term i * 7 repeats every 256 bytes; adding i / 251 shifts the pattern slowly, so that
    // blocks swapped or repeated on the way would show.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 251);
    ASSERT_EQ(active.Write(sent.data(), static_cast<int>(sent.size())), static_cast<int>(sent.size()));
    // Closing right after the write must not cut off data: the other side still has to receive all
    // 150000 bytes before its reads give 0.
    active.Close();
    // A byte read buffers what came; the large reads take that first.
    std::string received(1, passive.ReadChar());
    std::vector<char> buffer(200000);
    int size = static_cast<int>(buffer.size());
    for (int round = 0, n; round < 1000 && (n = passive.Read(buffer.data(), size)) > 0; ++round)
        received.append(buffer.data(), static_cast<size_t>(n));
    EXPECT_FALSE(passive.ReadFailed());
    EXPECT_EQ(received.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
    EXPECT_TRUE(received == sent);
}

TEST_F(LoopbackMachine, SendFileMovesTheRestOfTheFileAfterWhatIsQueued)
{
    UseMachine("net.bind = 127.0.0.1\ndrive.c = c\n");
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + i / 4099);
    WriteHost("data.bin", data);
    TTcpSocket passive(kLoopback, 0, 6000, 8192);
    TTcpSocket active(kLoopback, passive.GetLocalPort(), 6000, 8192);
    ASSERT_EQ(passive.WaitConnected(6000), 1);
    std::string received;
    // The 3 MB are far more than the 8192 given to each socket, so they are drained on a second
    // thread while this one sends. Until the join, only that thread touches the received string.
    std::thread reader([&passive, &received] {
        std::vector<char> buffer(1 << 16);
        for (int round = 0, n; round < 100000 && (n = passive.Read(buffer.data(), 1 << 16)) > 0; ++round)
            received.append(buffer.data(), static_cast<size_t>(n));
    });
    {
        TFile file("c:\\data.bin");
        ASSERT_TRUE(file.IsOpen());
        file.SetPosition(1000);
        // This text is queued without a Push, and it must still arrive ahead of the file's bytes.
        active.WriteString("head");
        // Sending starts at the file's current position, so the first 1000 bytes are left out, and
        // it moves the position to the end. That is why the second call finds nothing to send.
        EXPECT_TRUE(active.SendFile(file));
        EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(data.size()));
        EXPECT_TRUE(active.SendFile(file)); // at the end: nothing more to send
        EXPECT_EQ(active.WaitSent(6000), 1);
        active.Close();
    }
    // The reader ends when Close makes its Read return 0. Only after the join may the received
    // string be examined here.
    reader.join();
    EXPECT_EQ(received.size(), data.size() - 1000 + 4);
    EXPECT_TRUE(received == "head" + data.substr(1000));
    TFile file("c:\\data.bin");
    EXPECT_FALSE(active.SendFile(file)); // the connection is closed
}

TEST_F(LoopbackMachine, FailedKernelReadIsToldFromTheEnd)
{
    TTcpSocket passive(kLoopback, 0, 6000, 8192);
    TTcpSocket active(kLoopback, passive.GetLocalPort(), 6000, 8192);
    ASSERT_EQ(passive.WaitConnected(6000), 1);
    active.WriteString("ab");
    active.Push();
    char buffer[4];
    // Only one kernel read is made to fail. The two bytes are not lost by it, so the second read
    // still delivers them.
    FailNextCall(Gate::ReadTcpConnection);
    EXPECT_EQ(passive.Read(buffer, 4), 0);
    EXPECT_TRUE(passive.ReadFailed());
    EXPECT_EQ(passive.Read(buffer, 4), 2); // the next read works again and clears the flag
    EXPECT_FALSE(passive.ReadFailed());
}

TEST_F(LoopbackMachine, FixedPassivePortIsHeldByOneConnection)
{
    uint32_t fixed;
    {
        TTcpSocket probe(kLoopback, 0, 1000, 4096);
        fixed = probe.GetLocalPort();
    }
    // While the first waits on the fixed port the second listens elsewhere, so
    // that a client told one port never reaches the other connection.
    TTcpSocket first(kLoopback, fixed, 0, 6000, 8192);
    // Asks for the same fixed local port as the first. It must still get a working port of its
    // own, which differs from the fixed one.
    TTcpSocket second(kLoopback, fixed, 0, 6000, 8192);
    EXPECT_EQ(first.GetLocalPort(), fixed);
    ASSERT_NE(second.GetLocalPort(), 0u);
    ASSERT_NE(second.GetLocalPort(), fixed);
    TTcpSocket toSecond(kLoopback, second.GetLocalPort(), 6000, 8192);
    TTcpSocket toFirst(kLoopback, fixed, 6000, 8192);
    ASSERT_EQ(first.WaitConnected(6000), 1);
    ASSERT_EQ(second.WaitConnected(6000), 1);
    // Each client's local port must appear as the remote port of the socket it was meant for,
    // which proves that the two connections were not crossed.
    EXPECT_EQ(first.GetRemotePort(), toFirst.GetLocalPort());
    EXPECT_EQ(second.GetRemotePort(), toSecond.GetLocalPort());
    // Once the first has its peer the fixed port is free for the next one.
    TTcpSocket third(kLoopback, fixed, 0, 6000, 8192);
    EXPECT_EQ(third.GetLocalPort(), fixed);
}

TEST_F(LoopbackMachine, PassiveAcceptsOnlyItsPeerAddress)
{
    TTcpSocket passive(0x0200007F, 0, 6000, 8192); // expects 127.0.0.2
    TTcpSocket stranger(kLoopback, passive.GetLocalPort(), 6000, 8192);
    EXPECT_EQ(passive.WaitConnected(200), 0);
}

} // namespace
