/*
 * Runs one FTP control connection from greeting to close. Serve takes a line from ReadLine, lets
 * CreateFtpCommand make a command from it, runs that command and deletes it, until the socket
 * closes or input ends. Commands call back into the session for the login, for replies and for the
 * one data connection in m_data. That connection is opened by OpenActiveData or OpenPassiveData,
 * awaited by ConnectData and released by CloseData, or replaced by the next open. CheckLogin must
 * succeed before m_root is used.
 */
#include "ftpserver/ftp_socket_server.h"

#include "ftpserver/ftp_command.h"
#include "ftpserver/ftp_lang_string.h"
#include "kernel/drives.h"
#include "kernel/time.h"
#include "lib/net/ip_address.h"

#include <chrono>

namespace {

constexpr int kDrainSteps = 2000;        // of kDrainStepMs: CloseData waits at most 10 s for the data to leave
constexpr uint32_t kDrainStepMs = 5;
constexpr uint32_t kLoginDelayMs = 1000; // before the reply to a wrong password
constexpr int kLoginAttempts = 3;        // failed logins that end the connection
constexpr uint32_t kLowestActivePort = 1024;

// The steady clock keeps deadlines correct when the system time is changed.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TFtpSocketServer::TFtpSocketServer(TFtpAccount* accounts, const char* threadName, uint32_t stackSize,
                                   TTcpSocket* socket)
    : TSocketServer(threadName, stackSize, socket), m_accounts(accounts)
{
}

TFtpSocketServer::~TFtpSocketServer()
{
    // Serve and its commands use m_data, so the session is stopped before the socket is deleted.
    Stop();
    delete m_data;
}

bool TFtpSocketServer::CheckLogin()
{
    // Every account is compared whole, so the time taken tells nothing about a match.
    TFtpAccount* found = nullptr;
    for (TFtpAccount* a = m_accounts; a; a = a->m_next) {
        // The single & evaluates both comparisons even when the user name differs; && would skip
        // the password and make that case faster.
        bool match = FtpSameSecret(a->m_user, m_user) & FtpSameSecret(a->m_password, m_password);
        if (match && !found)
            found = a;
    }
    if (!found)
        return false;
    // Verbs call this again for each command instead of relying on a login flag, so a new USER
    // name counts at once. m_confinedRoot spares the kernel call while the root stays the same.
    m_root = found->m_root;
    // Links inside the root must not lead out of it: the kernel checks every path of this thread.
    if (m_confinedRoot.Compare(m_root) != 0 && ConfineThreadPaths(m_root.GetData()))
        m_confinedRoot = m_root;
    return true;
}

void TFtpSocketServer::RefuseLogin()
{
    SleepMilliseconds(kLoginDelayMs);
    SendReply(TFtpLangString(530));
    // The count runs over the whole connection and a successful login does not reset it. Closing
    // the control socket ends the loop in Serve.
    if (++m_failedLogins >= kLoginAttempts)
        CloseControl();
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

bool TFtpSocketServer::WaitForInput(int64_t deadlineMs)
{
    TTcpSocket* socket = GetSocket();
    // The remaining time is worked out anew on each pass, so a wait that returns early does not
    // extend the deadline.
    for (int64_t left; (left = deadlineMs - NowMs()) > 0;) {
        if (socket->WaitForData(static_cast<uint32_t>(left)))
            return true;
        if (!socket->IsOpen())
            return false;
    }
    // A line that trickles in for longer than the idle limit holds a thread for nothing.
    SendReply(TFtpLangString(421));
    CloseControl();
    return false;
}

int TFtpSocketServer::ReadLine(char* line)
{
    TTcpSocket* socket = GetSocket();
    // The deadline is set once per line, not per read, so single bytes sent slowly cannot renew
    // it.
    int64_t deadline = NowMs() + m_idleLimitMs;
    int length = 0;
    bool overlong = false;
    for (;;) {
        // One read may bring several commands. The bytes after the first line end stay in m_input,
        // and the next call uses them before it waits for the socket.
        if (m_inputStart == m_inputEnd) {
            if (!WaitForInput(deadline))
                return 0;
            m_inputStart = 0;
            m_inputEnd = socket->Read(m_input, kLineSize);
            if (m_inputEnd <= 0) {
                // Read may give a negative value; storing 0 keeps start and end equal, so the
                // buffer still counts as empty.
                m_inputEnd = 0;
                return 0;
            }
        }
        char c = m_input[m_inputStart++];
        if (!overlong) {
            line[length++] = c;
            if (c == '\n') {
                line[length] = '\0';
                return length;
            }
            // Of the 512 bytes the last is kept for the NUL. A line of 511 characters including
            // its LF still fits; if the 511th is not an LF, the rest is discarded and -1 is
            // returned at the line end.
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
        // The overlong line has been consumed to its end, so the next command starts cleanly and
        // the connection can go on.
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

bool TFtpSocketServer::IsActiveTarget(uint32_t address, uint32_t port)
{
    TTcpSocket* socket = GetSocket();
    // The client's own address only, and no port of a system service (0 would make the kernel listen).
    return socket && port >= kLowestActivePort && address == socket->GetRemoteIp();
}

bool TFtpSocketServer::OpenActiveData(uint32_t address, uint32_t port)
{
    // The check is repeated here so that the rule holds for every caller, not just for PORT.
    if (!IsActiveTarget(address, port))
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
    // The previous data socket goes first, since the new one may listen on the same port.
    delete m_data;
    uint32_t peer = GetSocket() ? GetSocket()->GetRemoteIp() : 0;
    if (m_passivePort != 0) {
        m_data = new TTcpSocket(peer, m_passivePort, 0, kDataTimeoutMs, kDataBufferSize);
    } else {
        m_data = new TTcpSocket(peer, 0, kDataTimeoutMs, kDataBufferSize);
        // The port picked for the first PASV is remembered, so later ones in this session ask for
        // the same port.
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

bool TFtpSocketServer::DataSendFile(const TFile& file)
{
    return IsDataOpen() && m_data->SendFile(file);
}

int TFtpSocketServer::DataWriteString(const char* text)
{
    return IsDataOpen() ? m_data->WriteString(text) : 0;
}

int TFtpSocketServer::DataRead(void* buffer, int size)
{
    // Unlike the writes, this does not ask whether the connection is open; the socket's Read
    // decides what a closed one still delivers.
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
    // Deleting the socket at once could lose bytes still queued, so each step pushes them and
    // waits briefly. The wait ends early when the data is out or when either connection has
    // closed.
    for (int step = 0; step < kDrainSteps; ++step) {
        if (!control || !control->IsOpen() || !m_data->IsOpen())
            break;
        m_data->Push();
        if (m_data->WaitSent(kDrainStepMs))
            break;
    }
    delete m_data;
    m_data = nullptr;
}
