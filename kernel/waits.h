#pragma once
#include <cstdint>
#include <memory>

// Wait objects: a thread blocks on one wait until one of its members (keyboard,
// signal, socket, listener, process, debuggee) is ready, and learns the id the
// member joined with. The programs pass object addresses as ids, so ids are
// pointer-sized; 0 means "none fired".
//
// Readiness is level-triggered: a member that is ready is reported by every
// wait call until it is no longer ready. When several members are ready, the
// scan starts one place further on each call, so no member starves another.

bool CreateWait(uint16_t& wait);
// Stops the wait (waiters inside return at once) and frees it with its members.
bool CloseWait(uint16_t wait);
// Returns at once: id of a ready member, or 0.
bool PollWait(uint16_t wait, uintptr_t& id);
// Blocks until a member is ready. Fails (id 0) once the wait was stopped.
bool WaitForever(uint16_t wait, uintptr_t& id);
// Blocks until a member is ready or the system time (GetSystemTime units,
// 1193 per millisecond) reaches `deadline`; id 0 when the deadline passed.
// Fails (id 0) once the wait was stopped.
bool WaitUntil(uint16_t wait, uint64_t deadline, uintptr_t& id);
// Wakes every thread blocked in the wait. The stop is latched: every later
// wait call on this object returns at once with id 0.
bool StopWait(uint16_t wait);
// Takes one membership with this id out of the wait.
bool RemoveFromWait(uint16_t wait, uintptr_t id);

// ---------------------------------------------------------------------------
// Internal interface for the kernel areas whose objects can join a wait.
//
// An area makes its kernel object (or a small object it owns) a WaitSource and
// joins it with JoinWait from its Add...ToWait service:
//
//     bool AddTcpToWait(uint16_t wait, uint16_t tcp, uintptr_t id)
//     {
//         if (ServiceFails(Gate::AddTcpToWait)) return false;
//         auto conn = FindHandleAs<TcpConnection>(tcp, HandleType::TcpConnection);
//         return conn && JoinWait(wait, id, conn);   // TcpConnection : WaitSource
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
// A source that is closed or at its end should report ready, so that the
// waiter notices and asks the object itself.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    virtual int WaitDescriptor() const = 0;
    virtual bool IsWaitReady();
    virtual int WaitPauseMs() const { return -1; }
    virtual void WaitEnded() {}
};

// Adds `source` to the wait under `id` (the same source may join several waits,
// and several times). False when the wait handle is not a wait, the wait was
// stopped, or the host refused the descriptor.
bool JoinWait(uint16_t wait, uintptr_t id, std::shared_ptr<WaitSource> source);
