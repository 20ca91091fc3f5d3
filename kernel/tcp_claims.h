#pragma once
#include "kernel/tcp_connection.h"

#include <cstdint>
#include <memory>

// Internal to kernel/: passive connections and the fixed host ports they
// claim.

// A passive connection listening on Vorn port `localPort` (0: a port the host
// chooses) that accepts only a peer at `ip`. A fixed port is held by one
// passive connection at a time: a second one on it never connects, and when
// it expects the same peer, the holder keeps only a peer that is already
// there and lets the port go. False with the reason recorded when the host
// refuses.
bool OpenPassiveConnection(uint32_t ip, uint32_t localPort, std::shared_ptr<TcpConnection>& connection);
