#pragma once

// Internal to kernel/: the owner of a host descriptor.

// Holds one host descriptor (-1: none) and closes it exactly once: when the
// owner dies, when it is given another one, or on Close. Closing this way
// keeps errno, so a failure path may let its descriptors go and then record
// the host error. An owner moves and never copies.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : m_fd(fd) {}
    HostFd(HostFd&& other) noexcept : m_fd(other.Release()) {}
    HostFd& operator=(HostFd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() { Reset(); }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Closes the descriptor held (errno kept) and holds `fd` instead.
    void Reset(int fd = -1);

    // Closes the descriptor now and passes the host's answer on: 0, or -1
    // with errno (also for an owner that holds none).
    int Close();

private:
    int m_fd = -1;
};
