#include "ftpserver/ftp_lang_string.h"
#include "ftpserver/ftp_socket_server.h"
#include "ftpserver/ftp_verbs.h"

#include <cstdlib>

// PASV: listens for the client and announces the address and port.
void TFtpPasvCommand::Execute(char*, int)
{
    uint32_t address = 0, port = 0;
    m_session->OpenPassiveData(address, port);
    TFtpLangString reply;
    reply.LoadFormatted(227, static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                        static_cast<int>((address >> 16) & 0xFF), static_cast<int>(address >> 24),
                        static_cast<int>(port / 256), static_cast<int>(port % 256));
    m_session->SendReply(reply);
}

// PORT h1,h2,h3,h4,p1,p2: connects to the client's own address, port 1024 or above.
void TFtpPortCommand::Execute(char* arguments, int)
{
    ParseArguments(arguments);
    if (GetArgumentCount() != 6)
        return Reply(501);
    if (!m_session->CheckLogin())
        return Reply(530);
    int value[6];
    for (int i = 0; i < 6; ++i) {
        // strtol, unlike %d, has a defined result for numbers too large for an int.
        const char* text = GetArgument(i).GetData();
        char* end = nullptr;
        long number = std::strtol(text, &end, 10);
        if (end == text || number < 0 || number > 255)
            return Reply(501);
        value[i] = static_cast<int>(number);
    }
    uint32_t address = static_cast<uint32_t>(value[0]) + (static_cast<uint32_t>(value[1]) << 8) +
                       (static_cast<uint32_t>(value[2]) << 16) + (static_cast<uint32_t>(value[3]) << 24);
    uint32_t port = static_cast<uint32_t>(value[4]) * 256 + static_cast<uint32_t>(value[5]);
    // The server connects for nobody but the client, and to none of the system's services.
    if (!m_session->IsActiveTarget(address, port))
        return Reply(500);
    Reply(m_session->OpenActiveData(address, port) ? 225 : 426);
}
