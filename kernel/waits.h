#pragma once
#include <cstdint>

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
