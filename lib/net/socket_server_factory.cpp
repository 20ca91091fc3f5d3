/*
 * Accepts TCP connections and keeps the servers that handle them in a linked list. The waiting
 * thread calls Signalled, which purges finished servers, accepts one connection, wraps it in a
 * socket, and lists and starts the server made for it.
 */
#include "lib/net/socket_server_factory.h"

#include <new>

#include "kernel/tcp.h"
#include "kernel/time.h"

TSocketServerFactory::TSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize)
{
    uint16_t handle = 0;
    if (CreateTcpListen(port, maxConnections, bufferSize, handle))
        m_listen = handle;
}

TSocketServerFactory::~TSocketServerFactory()
{
    if (m_listen)
        CloseTcpListen(static_cast<uint16_t>(m_listen));
}

void TSocketServerFactory::AddWait(TWait* wait)
{
    // The cast to TWaitDevice comes first, so the number is the address of that base part.
    if (m_listen && wait)
        AddTcpListenToWait(wait->GetHandle(), static_cast<uint16_t>(m_listen),
                           reinterpret_cast<uintptr_t>(static_cast<TWaitDevice*>(this)));
}

void TSocketServerFactory::Signalled()
{
    Purge();
    uint16_t handle = 0;
    if (!m_listen || !AcceptTcpConnection(static_cast<uint16_t>(m_listen), handle) || handle == 0)
        return;
    TTcpSocket* socket = new (std::nothrow) TTcpSocket(handle);
    // No object owns the handle yet, so it is closed and deleted by hand.
    if (!socket) {
        CloseTcpConnection(handle);
        DeleteTcpConnection(handle);
        return;
    }
    TSocketServer* server = CreateServer(socket);
    if (!server) {
        delete socket;
        return;
    }
    // Listed before it starts, so a server whose thread cannot start is still deleted by a later
    // Purge.
    AddServer(server);
    // The server is complete now: only from here on does its thread serve.
    server->Begin();
}

void TSocketServerFactory::Purge()
{
    // Points at the link leading to the server, so head and inner nodes are unlinked alike.
    TSocketServer** link = &m_list;
    while (*link) {
        TSocketServer* server = *link;
        if (server->IsFinished()) {
            *link = server->m_next;
            --m_count;
            delete server;
        } else {
            link = &server->m_next;
        }
    }
}

void TSocketServerFactory::AddServer(TSocketServer* server)
{
    ++m_count;
    server->m_next = m_list;
    m_list = server;
}

int TSocketServerFactory::GetServerCount()
{
    Purge();
    return m_count;
}

void TSocketServerFactory::CloseAll()
{
    for (TSocketServer* server = m_list; server; server = server->m_next)
        if (TTcpSocket* socket = server->GetSocket())
            socket->Close();
    SleepMilliseconds(50);
}
