#pragma once
#include <cstdint>

#include "debugserver/wd_socket_server.h"
#include "lib/net/socket_server_factory.h"

class TWdSupplFactory;
class TWdSocketServerFactory;

using TWdFactoryLogCallback = void (*)(TWdSocketServerFactory* factory, const char* text);

// The debug server's listening port: one connection server per accepted
// connection, and the registry of supplementary services.
class TWdSocketServerFactory : public TSocketServerFactory {
public:
    TWdSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize);
    ~TWdSocketServerFactory() override;

    TSocketServer* CreateServer(TTcpSocket* socket) override;

    void SetLogCallback(TWdFactoryLogCallback log) { m_log = log; }
    void Log(const char* text);
    void AddSupplFactory(TWdSupplFactory* factory);
    // The first factory whose name equals `name` exactly; null when none.
    TWdSupplFactory* FindSupplFactory(const char* name);
    // Creates the six service factories.
    void RegisterServices();

private:
    TWdFactoryLogCallback m_log = nullptr;
    TWdSupplFactory* m_services = nullptr;
};
