#include "ftpserver/ftp_socket_server.h"

#include "ftpserver/ftp_command.h"
#include "ftpserver/ftp_lang_string.h"
#include "kernel/time.h"
#include "lib/net/ip_address.h"

namespace {
constexpr int kDrainSteps = 2000; // 5 ms each: CloseData waits at most 10 s for the data to leave
} // namespace

TFtpSocketServer::TFtpSocketServer(TFtpAccount* accounts, const char* threadName, uint32_t stackSize,
                                   TTcpSocket* socket)
    : TSocketServer(threadName, stackSize, socket), m_accounts(accounts)
{
}

TFtpSocketServer::~TFtpSocketServer()
{
    Stop();
    delete m_data;
}

bool TFtpSocketServer::CheckLogin()
{
    for (TFtpAccount* a = m_accounts; a; a = a->m_next) {
        if (a->m_user.Compare(m_user) == 0 && a->m_password.Compare(m_password) == 0) {
            m_root = a->m_root;
            return true;
        }
    }
    return false;
}

void TFtpSocketServer::SendReply(const TFtpLangString& reply)
{
    reply.Send(GetSocket());
}

void TFtpSocketServer::CloseControl()
{
    if (TTcpSocket* socket = GetSocket())
        socket->Close();
}

int TFtpSocketServer::ReadLine(char* line)
{
    TTcpSocket* socket = GetSocket();
    int length = 0;
    bool overlong = false;
    for (;;) {
        char c = 0;
        if (socket->Read(&c, 1) != 1)
            return 0;
        if (!overlong) {
            line[length++] = c;
            if (c == '\n') {
                line[length] = '\0';
                return length;
            }
            overlong = length == kLineSize - 1;
        } else if (c == '\n') {
            return -1;
        }
    }
}

void TFtpSocketServer::Serve()
{
    TTcpSocket* socket = GetSocket();
    uint16_t major = 1, minor = 0, release = 0;
    GetOsVersion(major, minor, release);
    TFtpLangString greeting;
    greeting.LoadFormatted(220, static_cast<int>(major), static_cast<int>(minor), static_cast<int>(release));
    SendReply(greeting);
    // PASV announces what the client reached; that is this side of the control connection.
    if (m_passiveAddress == 0)
        m_passiveAddress = socket->GetLocalIp();
    if (m_passiveAddress == 0)
        m_passiveAddress = OwnIpAddress();
    char line[kLineSize];
    while (socket->IsOpen()) {
        int length = ReadLine(line);
        if (length == 0)
            break;
        if (length < 0) {
            SendReply(TFtpLangString(500));
            continue;
        }
        if (m_log)
            m_log(this, line);
        if (TFtpCommand* command = CreateFtpCommand(this, line)) {
            command->Run();
            delete command;
        } else {
            SendReply(TFtpLangString(502));
        }
    }
}

bool TFtpSocketServer::OpenActiveData(uint32_t address, uint32_t port)
{
    TTcpSocket* socket = GetSocket();
    // Port 0 would make the kernel listen instead of connect.
    if (!socket || port == 0 || address != socket->GetRemoteIp())
        return false;
    delete m_data;
    m_data = new TTcpSocket(address, port, kDataTimeoutMs, kDataBufferSize);
    if (m_data->WaitConnected(kDataTimeoutMs))
        return true;
    delete m_data;
    m_data = nullptr;
    return false;
}

void TFtpSocketServer::OpenPassiveData(uint32_t& address, uint32_t& port)
{
    address = m_passiveAddress;
    delete m_data;
    uint32_t peer = GetSocket() ? GetSocket()->GetRemoteIp() : 0;
    if (m_passivePort != 0) {
        m_data = new TTcpSocket(peer, m_passivePort, 0, kDataTimeoutMs, kDataBufferSize);
    } else {
        m_data = new TTcpSocket(peer, 0, kDataTimeoutMs, kDataBufferSize);
        m_passivePort = m_data->GetLocalPort();
    }
    // The port the kernel really listens on (the machine file may map ours).
    port = m_data->GetLocalPort();
    if (port == 0)
        port = m_passivePort;
}

bool TFtpSocketServer::ConnectData()
{
    return m_data && m_data->WaitConnected(kDataTimeoutMs) && m_data->IsOpen();
}

bool TFtpSocketServer::IsDataOpen()
{
    return m_data && m_data->IsOpen();
}

int TFtpSocketServer::DataWrite(const void* buffer, int size)
{
    return IsDataOpen() ? m_data->Write(buffer, size) : 0;
}

int TFtpSocketServer::DataWriteString(const char* text)
{
    return IsDataOpen() ? m_data->WriteString(text) : 0;
}

int TFtpSocketServer::DataRead(void* buffer, int size)
{
    return m_data ? m_data->Read(buffer, size) : 0;
}

bool TFtpSocketServer::DataReadFailed()
{
    return m_data && m_data->ReadFailed();
}

void TFtpSocketServer::CloseData()
{
    if (!m_data)
        return;
    TTcpSocket* control = GetSocket();
    for (int step = 0; step < kDrainSteps; ++step) {
        if (!control || !control->IsOpen() || !m_data->IsOpen())
            break;
        m_data->Push();
        if (m_data->IsIdle())
            break;
        SleepMilliseconds(5);
    }
    delete m_data;
    m_data = nullptr;
}
