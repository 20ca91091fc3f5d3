#pragma once
#include <cstdint>
#include <memory>

// Internal to kernel/: how the kernel areas whose objects can join a wait
// (kernel/waits.h) make them members.
//
// An area makes its kernel object (or a small object it owns) a WaitSource and
// joins it with JoinWait from its Add...ToWait service:
//
//     bool AddTcpToWait(uint16_t wait, uint16_t tcp, uintptr_t id)
//     {
//         if (ServiceFails(Gate::AddTcpToWait))
//             return false;
//         std::shared_ptr<TcpConnection> connection; // TcpConnection : WaitSource
//         return LookupHandle(tcp, HandleType::kTcpConnection, connection) && JoinWait(wait, id, connection);
//     }
//
// How a wait uses a source:
// - WaitDescriptor() is read once, when the source joins. The wait watches that
//   host descriptor for readability (epoll) only to learn when to look again,
//   so it should be readable only while the source is ready (a wait that keeps
//   being woken for nothing backs off). The descriptor must stay open while the
//   source object lives (the wait holds the source through its shared pointer
//   until the member is removed or the wait is closed). Return -1 for a source
//   without one; such a source is looked at as often as WaitPauseMs() asks.
// - IsWaitReady() is the level check, called before each sleep and after each
//   wake-up, without any lock of the wait held (it may take its own locks, but
//   must not block). The default asks poll() whether the descriptor is readable
//   or hung up, which suits sockets, listeners and process descriptors. An
//   object that signals through an eventfd overrides it with its own flag.
// - WaitPauseMs() is the longest the wait may sleep before it checks this
//   source again even without activity on the descriptor (-1: no limit). The
//   keyboard uses it to recognise a lone Esc after a short pause.
// - WaitEnded() is called when a wait call that looked at the source returns.
//   The keyboard leaves raw mode then.
// - SleepBegins() and SleepEnds() bracket every sleep of a wait on the
//   descriptor (a source that joins a wait while a thread sleeps in it gets a
//   SleepBegins that never ends). A source whose descriptor costs a host call
//   to keep in step with its state raises it only in between (WatchedFlag,
//   kernel/host_event.h).
// A source that is closed or at its end should report ready, so that the
// waiter notices and asks the object itself.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    virtual int WaitDescriptor() const = 0;
    virtual bool IsWaitReady();
    virtual int WaitPauseMs() const { return -1; }
    virtual void WaitEnded() {}
    virtual void SleepBegins() {}
    virtual void SleepEnds() {}
};

// Adds `source` to the wait under `id` (the same source may join several waits,
// and several times). False with the reason recorded when the wait handle is
// not a wait (EBADF), the wait was stopped (ECANCELED), or the host refused
// the descriptor.
bool JoinWait(uint16_t wait, uintptr_t id, std::shared_ptr<WaitSource> source);
