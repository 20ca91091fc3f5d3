/*
 * Tests UDP sockets and listeners over the loopback interface: the error each refused call leaves
 * behind, and a listener's life while a wait refers to it. SetUp maps the port the tests use to a
 * free host port, so they need no fixed one.
 */
#include "kernel/udp.h"

#include "kernel/service.h"
#include "kernel/waits.h"
#include "tests/common/temp_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kPort = 7100;

// A loopback machine whose Vorn port 7100 is a host UDP port that was free a
// moment ago.
class UdpServices : public TempMachine {
protected:
    void SetUp() override
    {
        // Bound without a port number, so the system picks a free one. It has to be closed again
        // before a listener can bind the same port.
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
        close(fd);
        UseMachine("net.bind = 127.0.0.1\nnet.port." + std::to_string(kPort) + " = " +
                   std::to_string(ntohs(local.sin_port)) + "\n");
        CheckHandles();
    }
};

} // namespace

TEST_F(UdpServices, RefusedCallsTellWhy)
{
    uint16_t handle = 7;
    uint32_t value = 0;
    char buffer[4];
    // The last number is the destination port, and 0 is refused; the handle is then set to 0, not
    // left at 7.
    EXPECT_FALSE(CreateUdpSocket(kLoopback, 0, 0, handle));
    EXPECT_EQ(handle, 0);
    EXPECT_STREQ(LastHostError(), std::strerror(EINVAL));
    FailNextCall(Gate::CreateUdpListen);
    EXPECT_FALSE(CreateUdpListen(kPort, 0, handle));
    EXPECT_FALSE(QueryUdpSocket(0, value));
    EXPECT_STREQ(LastHostError(), std::strerror(EBADF));
    EXPECT_FALSE(ReadUdpListen(0, buffer, sizeof buffer, value));

    ASSERT_TRUE(CreateUdpListen(kPort, 0, handle));
    EXPECT_FALSE(NextUdpListen(handle)); // nothing is queued
    EXPECT_STREQ(LastHostError(), std::strerror(EAGAIN));
    EXPECT_FALSE(CloseUdpSocket(handle)); // a listener is no socket
    // The refused CloseUdpSocket has left the listener open, so closing it properly still works.
    EXPECT_TRUE(CloseUdpListen(handle));
}

TEST_F(UdpServices, ClosedListenerFreesItsPortWhileAWaitHoldsIt)
{
    uint16_t wait = 0, listen = 0, socket = 0;
    ASSERT_TRUE(CreateWait(wait));
    ASSERT_TRUE(CreateUdpListen(kPort, 0, listen));
    ASSERT_TRUE(AddUdpListenToWait(wait, listen, 1));
    ASSERT_TRUE(CloseUdpListen(listen));
    // Listening on the same port again succeeds only if the close released the host port although
    // the wait was never told to drop the listener.
    ASSERT_TRUE(CreateUdpListen(kPort, 0, listen)) << LastHostError();

    // A datagram makes the listener ready and is current until it is dropped.
    ASSERT_TRUE(CreateUdpSocket(kLoopback, 0, kPort, socket));
    uint32_t done = 0, size = 0, id = 0;
    ASSERT_TRUE(WriteUdpSocket(socket, "ping", 4, done));
    ASSERT_TRUE(AddUdpListenToWait(wait, listen, 2));
    uintptr_t fired = 0;
    ASSERT_TRUE(WaitForever(wait, fired));
    // The value given with the new listener comes back, not the 1 of the closed one.
    EXPECT_EQ(fired, 2u);
    ASSERT_TRUE(GetUdpListenSize(listen, size));
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(GetUdpListenSourceIp(listen, id));
    EXPECT_EQ(id, kLoopback);
    // Drops the current datagram; with no other queued, the size then reads 0.
    ASSERT_TRUE(NextUdpListen(listen));
    ASSERT_TRUE(GetUdpListenSize(listen, size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(CloseUdpSocket(socket));
    EXPECT_TRUE(CloseUdpListen(listen));
    EXPECT_TRUE(CloseWait(wait));
}
