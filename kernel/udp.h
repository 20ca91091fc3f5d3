#pragma once
#include <cstdint>

// UDP over host IPv4 sockets. Addresses are 32-bit values whose lowest byte
// is the first octet of the dotted form. Local ports bind the machine file's
// `net.bind` address (all addresses without it); every Vorn port, local or
// remote, is the host port that `net.port.N = M` maps it to (0: one the host
// chooses), so that a datagram to Vorn port 123 goes where the map says.

// A socket that exchanges datagrams with ip:remotePort only, from localPort
// (0: any).
bool CreateUdpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint16_t& handle);
// Closes the socket and releases its handle.
bool CloseUdpSocket(uint16_t handle);
// Sends the bytes as one datagram; done is the number sent.
bool WriteUdpSocket(uint16_t handle, const void* data, uint32_t size, uint32_t& done);
// Takes the next received datagram without waiting: at most `size` bytes of
// it (the rest of a longer one is dropped). Fails when none is there or the
// peer refused the last datagram sent.
bool ReadUdpSocket(uint16_t handle, void* buffer, uint32_t size, uint32_t& done);
// The size of the next received datagram, 0 when none is there.
bool QueryUdpSocket(uint16_t handle, uint32_t& count);
// The socket joins the wait; it is ready while a datagram is there.
bool AddUdpToWait(uint16_t wait, uint16_t handle, uintptr_t id);

// A listening port that queues the datagrams sent to it (bufferSize: the
// host's receive buffer, at least what the host allows). The first queued
// datagram is the current one until NextUdpListen drops it.
bool CreateUdpListen(uint32_t port, uint32_t bufferSize, uint16_t& handle);
bool CloseUdpListen(uint16_t handle);
// The current datagram's size; 0 when none is queued.
bool GetUdpListenSize(uint16_t handle, uint32_t& size);
// The current datagram's sender; fails when none is queued.
bool GetUdpListenSourceIp(uint16_t handle, uint32_t& ip);
bool GetUdpListenSourcePort(uint16_t handle, uint32_t& port);
// At most `size` bytes of the current datagram, which stays current.
bool ReadUdpListen(uint16_t handle, void* buffer, uint32_t size, uint32_t& done);
// Drops the current datagram; fails when none is queued.
bool NextUdpListen(uint16_t handle);
// The listener joins the wait; it is ready while a datagram is queued.
bool AddUdpListenToWait(uint16_t wait, uint16_t handle, uintptr_t id);
