#pragma once
#include <cstdint>

#include "ftpserver/ftp_account.h"
#include "lib/file.h"
#include "lib/net/socket_server.h"
#include "lib/string.h"

class TFtpLangString;
class TFtpSocketServer;

using TFtpLogCallback = void (*)(TFtpSocketServer* session, const char* line);

// One FTP control connection: greets, reads command lines, dispatches them
// to the verbs and holds the session's login, directory and data connection.
class TFtpSocketServer : public TSocketServer {
public:
    static constexpr int kLineSize = 512;
    static constexpr uint32_t kDataTimeoutMs = 6000;
    static constexpr uint32_t kDataBufferSize = 8192;
    static constexpr uint32_t kIdleLimitMs = 300000; // a command line must be complete within this

    TFtpSocketServer(TFtpAccount* accounts, const char* threadName, uint32_t stackSize, TTcpSocket* socket);
    ~TFtpSocketServer() override;

    void Serve() override;

    // Takes the account of the session's user and password and confines the
    // thread's paths to its root; false when no account matches.
    bool CheckLogin();
    // Answers a failed login after a pause and ends the connection after the
    // third failure, so that passwords cannot be guessed quickly.
    void RefuseLogin();
    void SendReply(const TFtpLangString& reply);
    void CloseControl();

    // Data connections.
    // Whether PORT may name this address and port: the client's own address
    // and a port of 1024 or more.
    bool IsActiveTarget(uint32_t address, uint32_t port);
    bool OpenActiveData(uint32_t address, uint32_t port);
    void OpenPassiveData(uint32_t& address, uint32_t& port);
    // Waits (bounded) until the data connection is established; false when
    // there is none or the client did not connect.
    bool ConnectData();
    bool IsDataOpen();
    int DataWrite(const void* buffer, int size);
    // Sends the file from its position to its end; false when the data
    // connection is missing or broke.
    bool DataSendFile(const TFile& file);
    int DataWriteString(const char* text);
    int DataRead(void* buffer, int size);
    // True when the last DataRead gave 0 because the data connection broke
    // (reset, error) instead of being closed by the client.
    bool DataReadFailed();
    void CloseData();

    void SetLogCallback(TFtpLogCallback callback) { m_log = callback; }
    void SetPassiveAddress(uint32_t address) { m_passiveAddress = address; }
    void SetPassivePort(uint32_t port) { m_passivePort = port; }
    void SetIdleLimit(uint32_t milliseconds) { m_idleLimitMs = milliseconds; }

    TString m_user;
    TString m_password;
    TString m_currentDirectory{"/"};
    TString m_root;

private:
    // One line into `line`; 0 at the end of the connection or when the line
    // did not complete within the idle limit, -1 for a line that was too
    // long (discarded up to its end).
    int ReadLine(char* line);
    // Waits until received bytes are there; false at the end of the
    // connection and when nothing came by `deadlineMs` (the connection is
    // then closed with 421).
    bool WaitForInput(int64_t deadlineMs);

    TFtpLogCallback m_log = nullptr;
    uint32_t m_passiveAddress = 0;
    uint32_t m_passivePort = 0;
    TTcpSocket* m_data = nullptr;
    TFtpAccount* m_accounts;
    TString m_confinedRoot; // the root the thread's paths are confined to
    int m_failedLogins = 0;
    uint32_t m_idleLimitMs = kIdleLimitMs;
    char m_input[kLineSize]; // received bytes not yet taken into a line
    int m_inputStart = 0;
    int m_inputEnd = 0;
};
