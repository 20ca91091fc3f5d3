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

// A flag of a wait source whose event is raised only while the flag is set
// and a wait sleeps on the source (WaitSource::SleepBegins), so that a flag
// that goes up and down while its waiters look at the flag itself costs no
// host call. The source calls every member under a lock of its own.
class WatchedFlag {
public:
    bool Open() { return m_event.Open(); }
    int Fd() const { return m_event.Fd(); }
    bool IsSet() const { return m_set; }
    void Set(bool set)
    {
        m_set = set;
        Update();
    }
    void SleepBegins()
    {
        ++m_sleepers;
        Update();
    }
    // The event stays as it is: it goes down when the flag does.
    void SleepEnds() { --m_sleepers; }

private:
    void Update();

    HostEvent m_event;
    bool m_set = false;
    bool m_raised = false;
    int m_sleepers = 0;
};
