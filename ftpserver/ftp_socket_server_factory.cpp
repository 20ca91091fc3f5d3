/*
 * Sets up what FTP sessions share: the verb factories, the account list and the connection
 * settings. Init creates the verbs once, and CreateServer then makes a session for an accepted
 * socket and hands it the list and settings. These are passed on at creation, so they should be in
 * place before clients connect.
 */
#include "ftpserver/ftp_socket_server_factory.h"

#include <new>

#include "ftpserver/ftp_lang_string.h"
#include "ftpserver/ftp_verbs.h"

namespace {
constexpr uint32_t kSessionStack = 8192;
} // namespace

TFtpSocketServerFactory::TFtpSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize)
    : TFtpSocketServerFactory(port, maxConnections, bufferSize, false)
{
}

TFtpSocketServerFactory::TFtpSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize,
                                                 bool readOnly)
    : TSocketServerFactory(port, maxConnections, bufferSize)
{
    Init(readOnly);
}

TFtpSocketServerFactory::~TFtpSocketServerFactory()
{
    // Deleting a null pointer does nothing, which covers slots whose allocation failed.
    for (TFtpCommandFactory* verb : m_verbs)
        delete verb;
}

void TFtpSocketServerFactory::Init(bool readOnly)
{
    // Field order: USER PASS PWD SYST PASV PORT LIST CWD CDUP TYPE RETR STOR MDTM DELE MKD RMD QUIT.
    m_verbs[0] = new (std::nothrow) TFtpUserFactory("USER");
    m_verbs[1] = new (std::nothrow) TFtpPassFactory("PASS");
    m_verbs[2] = new (std::nothrow) TFtpPwdFactory("PWD");
    m_verbs[3] = new (std::nothrow) TFtpSystFactory("SYST");
    m_verbs[4] = new (std::nothrow) TFtpPasvFactory("PASV");
    m_verbs[5] = new (std::nothrow) TFtpPortFactory("PORT");
    m_verbs[6] = new (std::nothrow) TFtpListFactory("LIST");
    m_verbs[7] = new (std::nothrow) TFtpCwdFactory("CWD");
    m_verbs[8] = new (std::nothrow) TFtpCdupFactory("CDUP");
    m_verbs[9] = new (std::nothrow) TFtpTypeFactory("TYPE");
    m_verbs[10] = new (std::nothrow) TFtpRetrFactory("RETR");
    m_verbs[16] = new (std::nothrow) TFtpQuitFactory("QUIT");
    // A read-only server creates no verb that writes, re-dates or removes files. Slots 11 to 15
    // are not assigned then, yet the destructor deletes every slot, so they must start out as
    // null.
    if (!readOnly) {
        m_verbs[11] = new (std::nothrow) TFtpStorFactory("STOR");
        m_verbs[12] = new (std::nothrow) TFtpMdtmFactory("MDTM");
        m_verbs[13] = new (std::nothrow) TFtpDeleFactory("DELE");
        m_verbs[14] = new (std::nothrow) TFtpMkdFactory("MKD");
        m_verbs[15] = new (std::nothrow) TFtpRmdFactory("RMD");
    }
}

void TFtpSocketServerFactory::AddAccount(const TString& user, const TString& password, const TString& root)
{
    // The new account goes in front of the existing list. A running session holds the head it was
    // given, so it does not see accounts added later. If the allocation fails, the list stays as
    // it was.
    if (auto* account = new (std::nothrow) TFtpAccount(user, password, root, m_accounts))
        m_accounts = account;
}

TSocketServer* TFtpSocketServerFactory::CreateServer(TTcpSocket* socket)
{
    // The running sessions are counted before the new one exists: with a limit of 10, the tenth
    // client is served and the eleventh gets 421 and no session.
    if (static_cast<uint32_t>(GetServerCount()) >= m_sessionLimit) {
        TFtpLangString(421).Send(socket);
        return nullptr;
    }
    auto* session = new (std::nothrow) TFtpSocketServer(m_accounts, "FTP", kSessionStack, socket);
    if (!session)
        return nullptr;
    // The session takes over the port, log callback, address and idle limit here, before it is
    // returned to the caller. Later changes in the factory reach new sessions only.
    session->SetPassivePort(m_passivePort);
    session->SetLogCallback(m_log);
    session->SetPassiveAddress(m_passiveAddress);
    session->SetIdleLimit(m_idleLimitMs);
    return session;
}
