#pragma once
#include <cstdint>

#include "lib/wait.h"

// A connection of the kernel as a waitable device; the TCP and UDP sockets
// fill in the operations.
class TSocket : public TWaitDevice {
public:
    // A wait that fires on a socket only returns it.
    void Signalled() override {}

    virtual uint32_t GetRemoteIp() = 0;
    virtual uint32_t GetRemotePort() = 0;
    virtual uint32_t GetLocalPort() = 0;
    virtual int IsIdle() = 0;
    virtual uint32_t GetReadCount() = 0;
    virtual uint32_t GetUnsentCount() = 0;
    virtual int Write(const void* buffer, int size) = 0;
    virtual int WriteString(const char* text) = 0;
    virtual int Read(void* buffer, int size) = 0;

    // 1 when data arrived (or the connection ended) within the time and the
    // socket is still open, else 0.
    int WaitForData(uint32_t timeoutMs);
};
