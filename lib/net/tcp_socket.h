#pragma once
#include <cstdint>

#include "lib/file.h"
#include "lib/net/socket.h"

// A TCP connection of the kernel. Every constructor marks the device open,
// even when the kernel gave no connection; IsOpen asks the kernel. Closing
// (TDevice::Close) ends the connection but keeps the handle, so a socket may
// be closed more than once; the destructor releases it.
class TTcpSocket : public TSocket {
public:
    // Wraps a connection that a listening port accepted.
    explicit TTcpSocket(uint32_t handle);
    // Connects to ip:remotePort from localPort (0: any); with remotePort 0 a
    // passive connection on localPort that waits for `ip` to connect.
    TTcpSocket(uint32_t ip, uint32_t localPort, uint32_t remotePort, uint32_t timeoutMs, uint32_t bufferSize);
    TTcpSocket(uint32_t ip, uint32_t remotePort, uint32_t timeoutMs, uint32_t bufferSize);
    ~TTcpSocket() override;

    bool IsOpen() override;
    void GetName(char* buffer, int size) override;
    void AddWait(TWait* wait) override;

    uint32_t GetRemoteIp() override;
    uint32_t GetRemotePort() override;
    uint32_t GetLocalPort() override;
    int IsIdle() override;
    uint32_t GetReadCount() override;
    uint32_t GetUnsentCount() override;
    int Write(const void* buffer, int size) override;
    int WriteString(const char* text) override;
    int Read(void* buffer, int size) override;

    void Push();
    // 1 when all data handed to the connection has been sent within the
    // time (or the connection ended), else 0.
    int WaitSent(uint32_t timeoutMs);
    // Sends the open file from its position to its end without a copy
    // through this program (the kernel moves the bytes); false when the
    // connection broke first.
    bool SendFile(const TFile& file);
    int WaitConnected(uint32_t timeoutMs);
    int WriteChar(char character);
    // The next byte; 0 when none came (the same as a received NUL).
    char ReadChar();
    // True when the last Read gave 0 because the connection broke (reset by
    // the peer, an error, an idle time-out) rather than ended in order.
    bool ReadFailed() const { return m_readFailed; }
    // The local address the peer reached; 0 without a connection.
    uint32_t GetLocalIp();

protected:
    void DoClose() override;

private:
    uint32_t m_handle = 0;
    bool m_readFailed = false;
};
