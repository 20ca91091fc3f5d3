#pragma once
#include <cstdint>

// Time synchronisation: an SNTP client (RFC 4330) over the kernel's UDP
// service. The server's port 123 follows the machine file's port map
// (`net.port.123`). Only the calendar's offset changes (as AdjustDateTime
// sets it), never the host clock.

constexpr uint32_t kNtpPort = 123;

// Asks the time server at `ip` (two requests at most, 1.5 s for each reply)
// and sets the calendar to its time in local time. Fails (ETIMEDOUT, or the
// reason the UDP service gave) without a valid reply.
bool SyncNtpTime(uint32_t ip);
