/*
 * Services and their factories link themselves to their owners from their constructors, so
 * creating one also registers it.
 */
#include "debugserver/wd_suppl.h"

#include <cstring>

#include "debugserver/wd_socket_server_factory.h"

TWdSupplService::TWdSupplService(TWdSocketServer* server) : m_server(server)
{
    server->AddSupplService(this);
}

void TWdSupplService::BadRequest(const char* prefix, uint8_t request)
{
    TString text;
    text.Printf("%s: %02hX", prefix, static_cast<unsigned short>(request));
    Log(text.GetData());
}

TWdSupplFactory::TWdSupplFactory(TWdSocketServerFactory* factory, const char* name)
    : m_name(new char[std::strlen(name) + 1])
{
    // The factory keeps its own copy, so the caller's text need not outlive the constructor.
    std::strcpy(m_name, name);
    factory->AddSupplFactory(this);
}

TWdSupplFactory::~TWdSupplFactory()
{
    delete[] m_name;
}

void TWdCapService::HandleRequest()
{
    // Sub-requests 0 to 3 get the same two dwords; a higher byte adds nothing to the reply.
    if (GetByte() < 4) {
        PutDword(0);
        PutDword(1);
    }
}
