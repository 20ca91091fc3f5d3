#pragma once
#include <atomic>
#include <cstdint>

#include "lib/net/tcp_socket.h"
#include "lib/thread.h"

// The conversation on one accepted connection, on a thread of its own. The
// thread is started by Begin, which the factory calls once the server is
// completely built and configured. When the conversation is over the thread
// closes and releases the socket; a server without a socket has finished.
class TSocketServer : public TThread {
public:
    TSocketServer(const char* threadName, uint32_t stackSize, TTcpSocket* socket);
    ~TSocketServer() override;

    // Starts the server's thread; false when the kernel refused it (the
    // socket is then released and the server counts as finished).
    bool Begin();

    void Execute() override;
    virtual void Serve() = 0;
    virtual void BeforeServe() {}
    virtual void AfterServe() {}

    uint32_t GetRemoteIp();
    TTcpSocket* GetSocket() const { return m_socket.load(); }
    bool IsFinished() const { return m_socket.load() == nullptr; }

    TSocketServer* m_next = nullptr; // link of the factory's list

private:
    void ReleaseSocket();

    std::atomic<TTcpSocket*> m_socket;
    char m_threadName[33] = {};
    uint32_t m_stackSize;
};
