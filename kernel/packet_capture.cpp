/*
 * Captures raw frames on a background thread and hands them to a callback. Start opens the packet
 * socket and a stop event, optionally binds to one interface, and then launches the thread. Run
 * waits on both descriptors until the sink declines a frame, an error occurs or the destructor
 * signals the event. The sink runs on that thread, so it must not destroy the capture, which would
 * make the thread join itself.
 */
#include "kernel/packet_capture.h"

#include "kernel/host_fd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

struct THostPacketCapture::TState {
    HostFd socket;
    HostFd stop; // an eventfd that the destructor sets
    Sink sink;
    std::thread thread;

    void Run()
    {
        // Reused for every frame, so the sink's pointer holds good only during its call. recv cuts
        // a longer frame to this size.
        std::vector<uint8_t> frame(65536);
        for (;;) {
            pollfd fds[2] = {{socket.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before the socket, so steady traffic cannot delay a stop.
            if (fds[1].revents)
                return;
            ssize_t got = ::recv(socket.Get(), frame.data(), frame.size(), MSG_DONTWAIT);
            // The socket may have nothing to read after all; MSG_DONTWAIT then returns here
            // instead of blocking where the stop event would go unseen.
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got < 0)
                return;
            // The time is when the frame was read, not when it arrived.
            timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            if (!sink(frame.data(), static_cast<size_t>(got), now))
                return;
        }
    }
};

namespace {

// The index of the interface that holds `address`, 0 for none.
unsigned InterfaceOf(in_addr address)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    unsigned index = 0;
    for (ifaddrs* entry = list; entry && index == 0; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET
            && reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == address.s_addr)
            index = ::if_nametoindex(entry->ifa_name);
    ::freeifaddrs(list);
    return index;
}

} // namespace

std::unique_ptr<THostPacketCapture> THostPacketCapture::Start(Sink sink, in_addr bound)
{
    auto state = std::make_unique<TState>();
    state->socket.Reset(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)));
    state->stop.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!state->socket.IsOpen() || !state->stop.IsOpen())
        return nullptr;
    if (bound.s_addr != htonl(INADDR_ANY)) {
        sockaddr_ll link {};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = static_cast<int>(InterfaceOf(bound));
        // Index 0 would bind to every interface, so an unknown address has to fail here.
        if (link.sll_ifindex == 0
            || ::bind(state->socket.Get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0)
            return nullptr;
    }
    state->sink = std::move(sink);
    // The state lives on the heap, so this pointer stays valid when its owner moves into the
    // returned object.
    TState* running = state.get();
    state->thread = std::thread([running] { running->Run(); });
    return std::unique_ptr<THostPacketCapture>(new THostPacketCapture(std::move(state)));
}

THostPacketCapture::THostPacketCapture(std::unique_ptr<TState> state) : m_state(std::move(state))
{
}

THostPacketCapture::~THostPacketCapture()
{
    uint64_t one = 1;
    while (::write(m_state->stop.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Needed even if Run has already returned, and before m_state goes, since the thread uses its
    // descriptors and sink.
    m_state->thread.join();
}
