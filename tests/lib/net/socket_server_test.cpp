/*
 * Runs a TSocketServerFactory with a small echo server and connects real clients to it over
 * loopback. For each accepted connection the factory calls CreateServer, which returns a server
 * for the socket, or null to refuse it. The test has to drive the accepting through WaitTimeout,
 * while Serve runs apart from the test body until its client closes. Finished servers leave the
 * factory's list when they are purged, so the tests poll GetServerCount until it reaches 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kernel/time.h"
#include "lib/net/socket_server_factory.h"
#include "tests/common/temp_machine.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;

// Echoes bytes until the peer closes.
class TEchoServer : public TSocketServer {
public:
    TEchoServer(TTcpSocket* socket, std::atomic<int>& started)
        : TSocketServer("echo", 0x4000, socket), m_started(started)
    {
    }
    // Stop is called in this destructor because Serve belongs to this class and uses its member;
    // by the time the base destructor runs, that part of the object is gone.
    ~TEchoServer() override { Stop(); }
    void Serve() override
    {
        ++m_started;
        char buffer[64];
        // Read gives at most 64 bytes at a time, and a result of 0 or less ends the service. Push
        // follows each Write so that a reply as short as two bytes is sent on at once.
        for (int n; (n = GetSocket()->Read(buffer, sizeof buffer)) > 0;) {
            GetSocket()->Write(buffer, n);
            GetSocket()->Push();
        }
    }

private:
    // Refers to the counter inside the factory, which must therefore outlive its servers. It is
    // atomic because servers and test use it from different threads.
    std::atomic<int>& m_started;
};

class TEchoFactory : public TSocketServerFactory {
public:
    explicit TEchoFactory(uint32_t port) : TSocketServerFactory(port, 8, 0x4000) {}
    TSocketServer* CreateServer(TTcpSocket* socket) override
    {
        return m_refuse ? nullptr : new TEchoServer(socket, m_started);
    }
    bool m_refuse = false;
    std::atomic<int> m_started{0};
};

// A machine that binds every listener to loopback, and a port that was free.
class SocketServerTest : public TempMachine {
protected:
    void SetUp() override
    {
        UseMachine("net.bind = 127.0.0.1\n");
        // Port 0 leaves the choice to the system. The probe is destroyed when SetUp returns, so a
        // factory can then listen on the number it was given.
        TTcpSocket probe(kLoopback, 0, 1000, 4096);
        m_port = probe.GetLocalPort();
    }
    // Waits (bounded) until the factory has accepted one connection.
    static void AcceptOne(TEchoFactory& factory)
    {
        // A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
        ASSERT_EQ(factory.WaitTimeout(5000), &factory);
    }
    uint32_t m_port = 0;
};

TEST_F(SocketServerTest, FinishedServersArePurgedAtTheNextAccept)
{
    TEchoFactory factory(m_port);
    ASSERT_TRUE(factory.IsListening());
    for (int i = 0; i < 3; ++i) {
        TTcpSocket client(kLoopback, m_port, 2000, 4096);
        ASSERT_TRUE(client.IsOpen());
        AcceptOne(factory);
        client.WriteString("hi");
        client.Push();
        char reply[2] = {};
        EXPECT_EQ(client.Read(reply, 2), 2);
        EXPECT_EQ(std::string(reply, 2), "hi");
    }
    // Every client closed: the servers finish and a count purges them.
    for (int i = 0; i < 200 && factory.GetServerCount() > 0; ++i)
        SleepMilliseconds(10);
    EXPECT_EQ(factory.GetServerCount(), 0);
    EXPECT_EQ(factory.m_started.load(), 3);
}

TEST_F(SocketServerTest, RunningServerStaysListed)
{
    TEchoFactory factory(m_port);
    TTcpSocket client(kLoopback, m_port, 2000, 4096);
    AcceptOne(factory);
    EXPECT_EQ(factory.GetServerCount(), 1);
    // The factory never deletes a running server: end it before the factory goes.
    client.Close();
    // Closing the client makes the server's Read return 0, which ends Serve shortly afterwards on
    // its own thread. The loop allows about two seconds, 200 rounds of 10 ms, for the count to
    // fall.
    for (int i = 0; i < 200 && factory.GetServerCount() > 0; ++i)
        SleepMilliseconds(10);
    EXPECT_EQ(factory.GetServerCount(), 0);
}

TEST_F(SocketServerTest, RefusedConnectionLeavesTheListAlone)
{
    TEchoFactory factory(m_port);
    factory.m_refuse = true;
    TTcpSocket client(kLoopback, m_port, 2000, 4096);
    // The wait reports the connection as accepted even though CreateServer returns null for it.
    AcceptOne(factory);
    EXPECT_EQ(factory.GetServerCount(), 0);
    EXPECT_EQ(client.ReadChar(), 0); // the refused connection is closed
}

TEST_F(SocketServerTest, PortInUseLeavesNoListener)
{
    TEchoFactory first(m_port);
    // The constructor of the second factory still completes when the port is taken; only
    // IsListening shows that it has no listener.
    TEchoFactory second(m_port);
    EXPECT_TRUE(first.IsListening());
    EXPECT_FALSE(second.IsListening());
}

TEST_F(SocketServerTest, DestroyingTheFactoryClosesThePort)
{
    {
        TEchoFactory factory(m_port);
    }
    TTcpSocket client(kLoopback, m_port, 500, 4096);
    EXPECT_FALSE(client.IsOpen());
}

} // namespace
