#pragma once
#include <cstdint>

// The machine's network as the kernel reports it: its network cards, the
// entries of its DHCP table, and the hosts that remote debugging and the
// remote desktop were last asked to start towards (the hosted machine only
// notes them). All of it is part of the machine's hardware (machine key
// `hardware`): with a fixture, its [net.card], [dhcp.entry] and [remote]
// records; on the host, read-only, the network interfaces that have a PCI
// device (their device ids, in interface order) and the IPv4 addresses of
// the interfaces that are up (each an entry, with the time it was read).

constexpr uint32_t kDhcpEntryCount = 256;
constexpr uint32_t kNetworkCardCount = 2;

// The entry's address (0: an empty entry) and its time; fails for an entry
// number above 255.
bool GetDhcpEntry(uint32_t entry, uint32_t& ip, uint64_t& time);
// The card's id, 0 when there is no such card; fails for a card number
// above 1.
bool GetNetworkCardId(uint32_t card, uint32_t& id);
bool StartRemoteDebug(uint32_t ip);
bool StartRemoteDesktop(uint32_t ip);
// Hosted additions: the host of the last start, 0 for none.
bool GetRemoteDebugHost(uint32_t& ip);
bool GetRemoteDesktopHost(uint32_t& ip);
