#pragma once
#include <cstdint>
#include <string>

// Internal to kernel/: host names the kernel knows before it asks the host's
// resolver: the machine file's `net.host.NAME = a.b.c.d` keys, then the
// host's /etc/hosts. Names compare without regard to case.

bool FindKnownHostName(const char* name, uint32_t& ip);
// The IPv4 address of `name` in text of the hosts-file form (an address and
// its names a line, "#" starts a comment).
bool FindInHostsText(const std::string& text, const char* name, uint32_t& ip);
