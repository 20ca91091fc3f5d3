/*
 * Waits on host sockets and retires them by putting an eventfd under the same number.
 */
#include "kernel/host_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

bool PollFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

HostFd OpenInertDescriptor()
{
    return HostFd(::eventfd(0, EFD_CLOEXEC));
}

void RetireDescriptor(int fd)
{
    // Without a spare descriptor the socket is only shut down, and its number stays open.
    HostFd inert = OpenInertDescriptor();
    if (inert.IsOpen())
        ::dup3(inert.Get(), fd, O_CLOEXEC);
    else
        ::shutdown(fd, SHUT_RDWR);
}
