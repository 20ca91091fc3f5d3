#include "kernel/host_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

bool HostEvent::Open()
{
    m_fd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return m_fd.IsOpen();
}

void HostEvent::Raise()
{
    uint64_t one = 1;
    // Only a counter at its limit refuses, and that one is readable already.
    [[maybe_unused]] ssize_t written = ::write(m_fd.Get(), &one, sizeof one);
}

void HostEvent::Lower()
{
    uint64_t count = 0;
    // A counter at 0 refuses, and that one is unreadable already.
    [[maybe_unused]] ssize_t read = ::read(m_fd.Get(), &count, sizeof count);
}

void WatchedFlag::Update()
{
    if (m_set && m_sleepers > 0 && !m_raised) {
        m_event.Raise();
        m_raised = true;
    } else if (!m_set && m_raised) {
        m_event.Lower();
        m_raised = false;
    }
}
