#pragma once
#include "kernel/host_fd.h"

// Internal to kernel/: helpers of the areas over host sockets (TCP, UDP,
// echo requests).

// Waits at most timeoutMs for `events` (poll) on the socket, through EINTR;
// false when they did not come.
bool PollFor(int fd, short events, int timeoutMs);

// A descriptor that is never ready, for a connection that will not connect.
HostFd OpenInertDescriptor();

// Replaces the host socket behind `fd` by an inert descriptor: the socket
// (and its port) goes now, while the number stays valid for waits watching it.
void RetireDescriptor(int fd);
