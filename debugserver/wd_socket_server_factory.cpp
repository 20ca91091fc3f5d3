/*
 * Connects a listening port to its connection servers and keeps the service factories in a singly
 * linked list. A service factory links itself in from its constructor, so creating one with new
 * hands it over, and the destructor here deletes whatever is in the list. Log text of a connection
 * goes through ForwardServerLog to the callback held here.
 */
#include "debugserver/wd_socket_server_factory.h"

#include <cstring>
#include <new>

#include "debugserver/wd_suppl.h"

namespace {

constexpr uint32_t kConnectionStack = 0x7000;

void ForwardServerLog(TWdSocketServer* server, const char* text)
{
    server->GetFactory()->Log(text);
}

} // namespace

TWdSocketServerFactory::TWdSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize)
    : TSocketServerFactory(port, maxConnections, bufferSize)
{
}

TWdSocketServerFactory::~TWdSocketServerFactory()
{
    // The head moves on before the delete because m_next lives inside the object being freed.
    while (TWdSupplFactory* factory = m_services) {
        m_services = factory->m_next;
        delete factory;
    }
}

void TWdSocketServerFactory::Log(const char* text)
{
    if (m_log)
        m_log(this, text);
}

void TWdSocketServerFactory::AddSupplFactory(TWdSupplFactory* factory)
{
    // New factories go in front, so of two with equal names the later one is found.
    factory->m_next = m_services;
    m_services = factory;
}

TWdSupplFactory* TWdSocketServerFactory::FindSupplFactory(const char* name)
{
    for (TWdSupplFactory* factory = m_services; factory; factory = factory->m_next)
        if (std::strcmp(factory->GetName(), name) == 0)
            return factory;
    return nullptr;
}

void TWdSocketServerFactory::RegisterServices()
{
    // Each registers itself; the list runs from "Asynch" back to "Files".
    new (std::nothrow) TWdFileFactory(this, "Files");
    new (std::nothrow) TWdFileInfoFactory(this, "FileInfo");
    new (std::nothrow) TWdEnvFactory(this, "Environment");
    new (std::nothrow) TWdRunThreadFactory(this, "RunThread");
    new (std::nothrow) TWdCapFactory(this, "Capabilities");
    new (std::nothrow) TWdAsyncFactory(this, "Asynch");
}

TSocketServer* TWdSocketServerFactory::CreateServer(TTcpSocket* socket)
{
    auto* server = new (std::nothrow) TWdSocketServer(this, "WD", kConnectionStack, socket);
    // A failed allocation goes back to the caller as null.
    if (server)
        server->SetLogCallback(ForwardServerLog);
    return server;
}
