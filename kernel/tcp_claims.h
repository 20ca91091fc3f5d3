#pragma once
#include "kernel/tcp_connection.h"

#include <cstdint>
#include <memory>

// Internal to kernel/: passive connections and the fixed host ports they
// claim.

// A passive connection listening on Vorn port `localPort` (0: a port the
// kernel chooses) that accepts only a peer at `ip`. A fixed port is held by
// one passive connection at a time, until its peer connected or it closed:
// while it is held, or when the host refuses it, the connection listens on a
// port the kernel chooses instead (its LocalPort). False with the reason
// recorded when the host refuses that too.
bool OpenPassiveConnection(uint32_t ip, uint32_t localPort, std::shared_ptr<TcpConnection>& connection);
