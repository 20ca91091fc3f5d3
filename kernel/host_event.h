#pragma once
#include "kernel/host_fd.h"

// Internal to kernel/: a flag that waits can watch, kept as a non-blocking
// eventfd that is readable exactly while the flag is raised.
class HostEvent {
public:
    // Opens the eventfd; false with errno when the host refuses.
    bool Open();
    int Fd() const { return m_fd.Get(); }
    // Makes the descriptor readable.
    void Raise();
    // Makes it unreadable again.
    void Lower();

private:
    HostFd m_fd;
};
