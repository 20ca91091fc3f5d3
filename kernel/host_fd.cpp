/*
 * Closes host descriptors for their owner, keeping errno on replacement and passing it on from
 * Close.
 */
#include "kernel/host_fd.h"

#include <unistd.h>

#include <cerrno>

void HostFd::Reset(int fd)
{
    if (m_fd >= 0) {
        int error = errno;
        ::close(m_fd);
        errno = error;
    }
    m_fd = fd;
}

int HostFd::Close()
{
    int result = ::close(m_fd);
    m_fd = -1;
    return result;
}
