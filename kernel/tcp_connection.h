#pragma once
#include "kernel/host_fd.h"
#include "kernel/host_socket.h"
#include "kernel/wait_source.h"

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// Internal to kernel/: the state of a TCP connection and of a listener over
// host sockets, for the services of kernel/tcp.h. Methods that can fail give
// an errno-like reason (0 for none); the services record it.

enum class TcpState {
    kPending, // a passive connection waiting for its peer
    kConnected,
    kClosed,  // closed locally; the handle stays until it is deleted
};

// Sets a connected socket non-blocking, without send delay and with urgent
// data read in line (a client's urgent byte is part of its command line).
void TuneConnected(int fd);

// A bound, listening, non-blocking socket on the host port, whose accepted
// connections read urgent data in line; not open, with errno set, when that
// fails.
HostFd OpenTcpListener(int hostPort, int backlog);

class TcpConnection : public WaitSource {
public:
    // `peerIp` is the only peer a passive connection accepts; `localPort` the
    // host port it listens on or asked for.
    TcpConnection(HostFd fd, TcpState state, uint32_t peerIp = 0, uint32_t localPort = 0);

    int WaitDescriptor() const override { return m_fd.Get(); }
    bool IsWaitReady() override;

    bool StateIs(TcpState state);
    // Established and neither closed nor ended by the peer or by an error.
    bool IsOpen();

    // Accepts the expected peer of a passive connection within timeoutMs; 0
    // once connected, else the reason.
    int WaitConnected(uint32_t timeoutMs);

    // Bytes read; 0 at the end of the stream. When the connection broke
    // instead of ending (reset, error, idle time-out), `error` is the reason.
    uint32_t Read(void* buffer, uint32_t size, int& error);
    // Bytes queued or sent; fewer than `size` only when the connection broke.
    uint32_t Write(const void* data, uint32_t size);
    // Sends what is queued, then the bytes of the host file `fd` from
    // `position` to its end (the host's sendfile, or reads and sends where it
    // cannot), moving `position` and `sent` on; 0, or the reason the
    // connection broke. A device is read from where it stands.
    int SendFile(int fd, bool device, int64_t& position, uint64_t& sent);
    // Sends what is queued; 0, or the reason it could not.
    int Push();
    // Nothing queued and everything handed to the host acknowledged.
    bool IsDataSent();
    // IsDataSent within timeoutMs (or the connection ended).
    bool WaitDataSent(uint32_t timeoutMs);
    // Bytes queued or handed to the host and not yet acknowledged.
    uint32_t Unsent();
    // Bytes received and not yet read.
    uint32_t Unread();
    // Sends what is queued (bounded wait) and the end of the stream.
    void Close();

    // getsockname / getpeername of the socket; false before it is connected.
    bool Address(bool remote, sockaddr_in& address);
    uint32_t PeerIp() const { return m_peerIp; }
    uint32_t LocalPort() const { return m_localPort; }

private:
    bool AcceptPending();
    size_t Receive(char* into, size_t capacity);
    void Break(int error);
    bool SendAll(const char* data, size_t size, int stallMs);
    bool Flush(int stallMs);
    int CopyFile(int fd, bool device, int64_t& position, uint64_t& sent);

    HostFd m_fd;
    uint32_t m_peerIp;
    uint32_t m_localPort;
    TcpState m_state;
    std::mutex m_mutex;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_error{0}; // host error that broke the connection, 0 while it has not
    std::atomic<bool> m_broken{false};
    bool m_bulkTuned = false; // file sends have chosen their congestion control
    std::vector<char> m_in; // received and not yet read: m_in[m_inPos, m_inEnd)
    size_t m_inPos = 0;
    size_t m_inEnd = 0;
    std::atomic<size_t> m_buffered{0}; // m_inEnd - m_inPos, for waits in other threads
    std::vector<char> m_out;
};

class TcpListener : public WaitSource {
public:
    explicit TcpListener(HostFd fd) : m_fd(std::move(fd)) {}
    int WaitDescriptor() const override { return m_fd.Get(); }
    int Fd() const { return m_fd.Get(); }

private:
    HostFd m_fd;
};
