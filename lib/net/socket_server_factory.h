#pragma once
#include <cstdint>

#include "lib/net/socket_server.h"
#include "lib/net/tcp_socket.h"
#include "lib/wait.h"

// A listening TCP port whose waiting thread accepts each connection and hands
// it to a server made by the derived class. The factory owns the servers it
// lists and deletes the finished ones at the next accept.
class TSocketServerFactory : public TWaitDevice {
public:
    TSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize);
    ~TSocketServerFactory() override;

    // Accepts one pending connection (in the waiting thread).
    void Signalled() override;
    void AddWait(TWait* wait) override;
    // The server for an accepted connection, or null to refuse it.
    virtual TSocketServer* CreateServer(TTcpSocket* socket) = 0;

    void Purge();
    void AddServer(TSocketServer* server);
    int GetServerCount();
    void CloseAll();

    // False when the kernel refused the listening port.
    bool IsListening() const { return m_listen != 0; }

private:
    TSocketServer* m_list = nullptr;
    uint32_t m_listen = 0;
    int32_t m_count = 0;
};
