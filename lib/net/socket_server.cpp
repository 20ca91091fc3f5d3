#include "lib/net/socket_server.h"

#include <cstring>


TSocketServer::TSocketServer(const char* threadName, uint32_t stackSize, TTcpSocket* socket)
    : m_socket(socket), m_stackSize(stackSize)
{
    if (threadName)
        std::strncpy(m_threadName, threadName, sizeof m_threadName - 1);
}

TSocketServer::~TSocketServer()
{
    Stop();
    delete m_socket.exchange(nullptr);
}

bool TSocketServer::Begin()
{
    if (Start(m_threadName, m_stackSize))
        return true;
    ReleaseSocket();
    return false;
}

uint32_t TSocketServer::GetRemoteIp()
{
    TTcpSocket* socket = m_socket.load();
    return socket ? socket->GetRemoteIp() : 0;
}

void TSocketServer::ReleaseSocket()
{
    TTcpSocket* socket = m_socket.load();
    if (!socket)
        return;
    socket->Close();
    delete socket;
    // Cleared only after the release, so that a purge never sees a half-gone socket.
    m_socket.store(nullptr);
}

void TSocketServer::Execute()
{
    // Begin starts the thread only once the server is complete: nothing to wait for here.
    BeforeServe();
    Serve();
    ReleaseSocket();
    AfterServe();
}
