#pragma once
#include <cstdint>

#include "lib/net/socket.h"

// A datagram socket of the kernel that exchanges datagrams with one remote
// address and port. The device counts as open from construction on, even
// when the kernel gave no socket (only the open flag counts); without a
// socket every operation gives its empty result. Closing (TDevice::Close)
// releases the kernel socket, so the destructor never closes a handle that
// may meanwhile belong to another object.
class TUdpSocket : public TSocket {
public:
    TUdpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort);
    ~TUdpSocket() override;

    void GetName(char* buffer, int size) override;
    void AddWait(TWait* wait) override;

    uint32_t GetRemoteIp() override { return m_remoteIp; }
    uint32_t GetRemotePort() override { return m_remotePort; }
    uint32_t GetLocalPort() override { return m_localPort; }
    int IsIdle() override { return 1; }
    // The size of the next received datagram.
    uint32_t GetReadCount() override;
    uint32_t GetUnsentCount() override { return 0; }
    // Sends the bytes as one datagram: the number sent, 0 on failure.
    int Write(const void* buffer, int size) override;
    int WriteString(const char* text) override;
    // Bytes of the next received datagram (at most size); 0 when none is there.
    int Read(void* buffer, int size) override;

protected:
    void DoClose() override;

private:
    uint32_t m_handle = 0;
    uint32_t m_localPort;
    uint32_t m_remoteIp;
    uint32_t m_remotePort;
};
