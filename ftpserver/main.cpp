/*
 * Starts the FTP server: reads and parses the accounts, reads the two numeric settings, opens the
 * control port, hands accounts and limits to the factory and then serves without end. Every step
 * before the loop ends the process with status 1 on failure and prints the reason. Collect and
 * PrintLogLine are callbacks, the first filling the entry list during parsing, the second printing
 * received lines to descriptor 1.
 */
#include <string>
#include <vector>

#include "ftpserver/ftp_account.h"
#include "ftpserver/ftp_command.h"
#include "ftpserver/ftp_log_text.h"
#include "ftpserver/ftp_socket_server_factory.h"
#include "kernel/machine.h"
#include "kernel/private_files.h"
#include "kernel/runtime_io.h"
#include "kernel/service.h"

namespace {

constexpr uint32_t kControlPort = 21;
constexpr uint32_t kPassivePort = 2100;
constexpr uint32_t kLongestIdleSeconds = 86400;

// Writes each received line as it came, control bytes escaped; a PASS line
// without its password.
void PrintLogLine(TFtpSocketServer*, const char* line)
{
    // The verb is compared before any text is built, so a password does not reach the output.
    if (FtpLineVerb(line).Compare(TString("PASS")) == 0) {
        RtWrite(1, "PASS\r\n", 6);
        return;
    }
    TString text = FtpLogText(line);
    // A NUL inside the received line ends it early; the command still gets a line of its own.
    if (text.GetChar(text.GetLength() - 1) != '\n')
        text += "\r\n";
    RtWrite(1, text.GetData(), static_cast<size_t>(text.GetLength()));
}

void Collect(void* entries, const TFtpAccountEntry& entry)
{
    static_cast<std::vector<TFtpAccountEntry>*>(entries)->push_back(entry);
}

} // namespace

int main()
{
    std::string text, problem;
    if (!ReadPrivateSettingFile("ftp.accounts", text, problem)) {
        RtErrorPrintf("ftpserver: cannot read the account setting: %s\n", problem.c_str());
        return 1;
    }
    // Accounts are checked before anything listens.
    std::vector<TFtpAccountEntry> entries;
    TString reason;
    bool parsed = ParseFtpAccounts(text.data(), static_cast<int>(text.size()), Collect, &entries, reason);
    // The text holds the passwords; it is overwritten here, ahead of the check, so that both
    // outcomes of the parse pass through it.
    text.assign(text.size(), '\0');
    if (!parsed) {
        RtErrorPrintf("ftpserver: bad account setting: %s\n", reason.GetData());
        return 1;
    }
    uint32_t sessions = 0, idleSeconds = 0;
    // The default is in milliseconds and the setting in seconds, hence the division.
    if (!GetMachineNumber("ftp.sessions", TFtpSocketServerFactory::kSessionLimit, sessions)
        || !GetMachineNumber("ftp.idle", TFtpSocketServer::kIdleLimitMs / 1000, idleSeconds)
        || idleSeconds == 0 || idleSeconds > kLongestIdleSeconds) {
        RtErrorPrintf("ftpserver: ftp.sessions must be a number and ftp.idle a number of seconds from 1 to %u\n",
                      static_cast<unsigned>(kLongestIdleSeconds));
        return 1;
    }
    TFtpSocketServerFactory factory(kControlPort, 50, 0x4000);
    if (!factory.IsListening()) {
        RtErrorPrintf("ftpserver: cannot listen on port %u: %s\n", static_cast<unsigned>(kControlPort),
                      LastHostError());
        return 1;
    }
    for (const TFtpAccountEntry& entry : entries)
        factory.AddAccount(entry.user, entry.password, entry.root);
    factory.SetLogCallback(PrintLogLine);
    factory.SetPassivePort(kPassivePort);
    factory.SetSessionLimit(sessions);
    // The limit of 86400 seconds keeps this product at 86400000 or less, which fits 32 bits.
    factory.SetIdleLimit(idleSeconds * 1000);
    for (;;)
        factory.WaitForever();
}
