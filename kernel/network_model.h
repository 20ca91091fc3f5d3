#pragma once
#include <cstdint>

// The machine's network as the kernel reports it: its network cards, the
// entries of its DHCP table, and the hosts that remote debugging and the
// remote desktop were last asked to start towards (the hosted machine only
// notes them).
//
// The cards and entries come from the machine file: `net.card.N = ID` (card
// N, 0 or 1) and `net.dhcp.N = a.b.c.d YYYY-MM-DD HH:MM` (entry N, 0 to 255).

constexpr uint32_t kDhcpEntryCount = 256;
constexpr uint32_t kNetworkCardCount = 2;

// The entry's address (0: an empty entry) and its time.
bool GetDhcpEntry(uint32_t entry, uint32_t& ip, uint64_t& time);
// The card's id, 0 when there is no such card.
bool GetNetworkCardId(uint32_t card, uint32_t& id);
bool StartRemoteDebug(uint32_t ip);
bool StartRemoteDesktop(uint32_t ip);
// Hosted additions: the host of the last start, 0 for none.
bool GetRemoteDebugHost(uint32_t& ip);
bool GetRemoteDesktopHost(uint32_t& ip);
