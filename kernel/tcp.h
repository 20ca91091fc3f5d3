#pragma once
#include <cstdint>

// TCP over host IPv4 sockets. Addresses are 32-bit values whose lowest byte
// is the first octet of the dotted form. Listening ports (listeners and
// passive connections) bind the machine file's `net.bind` address (all
// addresses without it) and use the host port that `net.port.N = M` maps a
// Vorn port to (0: one the host chooses).
//
// A connection handle stays valid after CloseTcpConnection until
// DeleteTcpConnection; every service on a closed connection behaves as on an
// ended one. Written bytes are queued and leave when the queue is full, on
// PushTcpConnection or on close.

// With remotePort != 0: connects from `localPort` (0: any) to ip:remotePort,
// waiting at most timeoutMs; fails when nobody answers. With remotePort 0:
// a passive connection listening on `localPort` (0: one the kernel chooses)
// that accepts only a peer at `ip`; WaitTcpConnected waits for that peer.
// A fixed local port is held by one passive connection at a time, until its
// peer has connected or it is closed: meanwhile another passive connection
// asked for that port listens on one the kernel chooses instead, which
// GetTcpLocalPort reports.
bool OpenTcpConnection(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs,
                       uint32_t bufferSize, uint16_t& handle);
// True once the connection is established (a passive one accepts its peer
// here); false when that did not happen within timeoutMs.
bool WaitTcpConnected(uint16_t handle, uint32_t timeoutMs);
// Sends what is queued (bounded wait) and the end of the stream.
bool CloseTcpConnection(uint16_t handle);
bool DeleteTcpConnection(uint16_t handle);
// Established and neither closed nor ended by the peer or by an error.
bool IsTcpConnectionOpen(uint16_t handle, bool& open);
// Waits until at least one byte is there or the connection has ended; done
// 0 then. The peer's orderly end of the stream (or a local close) is a
// success; a connection that broke instead (reset by the peer, a send or
// receive error, or no byte for 300 s) fails, on this and every later read.
bool ReadTcpConnection(uint16_t handle, void* buffer, uint32_t size, uint32_t& done);
// Queues the bytes; done is less than size only when the connection broke.
bool WriteTcpConnection(uint16_t handle, const void* data, uint32_t size, uint32_t& done);
bool PushTcpConnection(uint16_t handle);
// Hosted-only: sends what is queued, then the open file `file` from its
// position to its end, without a copy through the caller (the host's
// sendfile, or reads and writes where it cannot), and moves the file's
// position past what was sent; `sent` counts the file's bytes. Fails when the
// connection broke or the file could not be read (`sent` tells how far it
// came).
bool SendFileOnTcpConnection(uint16_t handle, uint16_t file, uint64_t& sent);
// Nothing queued and everything handed to the host acknowledged by the peer.
bool IsTcpDataSent(uint16_t handle, bool& sent);
// Hosted-only: waits at most timeoutMs until IsTcpDataSent would say so (or
// the connection ended), looking in steps that start at a few microseconds,
// so that a peer acknowledging at once is not kept waiting for a whole
// sleep; `sent` tells whether it happened.
bool WaitTcpDataSent(uint16_t handle, uint32_t timeoutMs, bool& sent);
bool GetTcpRemoteIp(uint16_t handle, uint32_t& ip);
bool GetTcpRemotePort(uint16_t handle, uint32_t& port);
// The host port the connection is bound to (for a passive one the port it
// listens on).
bool GetTcpLocalPort(uint16_t handle, uint32_t& port);
// The local address of an established connection (what the peer reached).
bool GetTcpLocalIp(uint16_t handle, uint32_t& ip);
// Bytes received and not yet read.
bool GetTcpConnectionInfo(uint16_t handle, uint32_t& count);
// Bytes queued or handed to the host and not yet acknowledged.
bool QueryTcpConnectionLimit(uint16_t handle, uint32_t& count);
// The connection joins the wait; it is ready when bytes are there or it ended.
bool AddTcpToWait(uint16_t wait, uint16_t handle, uintptr_t id);

// A listening port with a backlog of maxConnections; the reason of a failure
// is LastHostError().
bool CreateTcpListen(uint32_t port, uint32_t maxConnections, uint32_t bufferSize, uint16_t& handle);
// Takes a pending connection without waiting; fails when none is pending.
bool AcceptTcpConnection(uint16_t listen, uint16_t& handle);
bool CloseTcpListen(uint16_t listen);
bool AddTcpListenToWait(uint16_t wait, uint16_t listen, uintptr_t id);

// The machine's own address: `net.bind` when it names one, else the first
// non-loopback IPv4 address of the host, else 127.0.0.1.
bool GetOwnIpAddress(uint32_t& ip);
// Dotted form or host name -> address: the machine file's map and /etc/hosts
// first (kernel/host_names.h), then the host's resolver.
bool LookupHostName(const char* name, uint32_t& ip);
