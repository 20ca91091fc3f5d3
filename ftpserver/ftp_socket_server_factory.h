#pragma once
#include <cstdint>

#include "ftpserver/ftp_account.h"
#include "ftpserver/ftp_socket_server.h"
#include "lib/net/socket_server_factory.h"

class TFtpCommandFactory;

// The FTP listening port: the account list, the verb registry and the
// settings every new session copies.
class TFtpSocketServerFactory : public TSocketServerFactory {
public:
    static constexpr int kVerbCount = 17;
    static constexpr uint32_t kSessionLimit = 256;

    TFtpSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize);
    // A read-only server has no STOR, MDTM, DELE, MKD and RMD.
    TFtpSocketServerFactory(uint32_t port, uint32_t maxConnections, uint32_t bufferSize, bool readOnly);
    ~TFtpSocketServerFactory() override;

    TSocketServer* CreateServer(TTcpSocket* socket) override;

    void AddAccount(const TString& user, const TString& password, const TString& root);
    void SetPassivePort(uint32_t port) { m_passivePort = port; }
    void SetPassiveAddress(uint32_t address) { m_passiveAddress = address; }
    void SetLogCallback(TFtpLogCallback callback) { m_log = callback; }
    // Sessions served at once; a connection beyond them gets 421 and is closed.
    void SetSessionLimit(uint32_t limit) { m_sessionLimit = limit; }
    // Longest time a session waits for a command line to complete.
    void SetIdleLimit(uint32_t milliseconds) { m_idleLimitMs = milliseconds; }

private:
    void Init(bool readOnly);

    TFtpLogCallback m_log = nullptr;
    TFtpCommandFactory* m_verbs[kVerbCount] = {};
    TFtpAccount* m_accounts = nullptr;
    uint32_t m_passiveAddress = 0;
    uint32_t m_passivePort = 0;
    uint32_t m_sessionLimit = kSessionLimit;
    uint32_t m_idleLimitMs = TFtpSocketServer::kIdleLimitMs;
};
