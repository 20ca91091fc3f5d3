/*
 * Starts the server and keeps it running: it takes an optional log file name, listens on the debug
 * port, registers the services and then waits in a loop. After that point main does not return; a
 * result of 1 means start-up failed. The log callback is set only when a log file was created, so
 * WriteLogLine can use g_logFile without a null test.
 */
#include <cstring>

#include "debugserver/wd_socket_server_factory.h"
#include "debugserver/wd_time.h"
#include "kernel/runtime_io.h"
#include "kernel/service.h"
#include "kernel/time.h"
#include "lib/file.h"

namespace {

constexpr uint32_t kDebugPort = 3563;
constexpr uint32_t kMaxConnections = 16;
constexpr uint32_t kBufferSize = 0x7000;
constexpr size_t kLogNameSize = 256;

char g_logName[kLogNameSize];
TFile* g_logFile = nullptr;

// Each line leaves in one write, so lines of different threads never mix.
void WriteLogLine(TWdSocketServerFactory*, const char* text)
{
    uint64_t now = 0;
    GetDateTime(now);
    TString line = FormatLogStamp(now);
    line += text;
    line += "\r\n";
    g_logFile->Write(line.GetData(), line.GetLength());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        // Leaves room for the terminating null: 255 characters fit the buffer, 256 are refused
        // before the copy.
        if (std::strlen(argv[1]) >= kLogNameSize) {
            RtErrorPrintf("debugserver: the log file name is longer than %d characters\n",
                          static_cast<int>(kLogNameSize - 1));
            return 1;
        }
        std::strcpy(g_logName, argv[1]);
        // Lowers ASCII letters only, so "LOG1.TXT" becomes "log1.txt" and other bytes stay as they
        // are.
        for (char* p = g_logName; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = static_cast<char>(*p - 'A' + 'a');
        g_logFile = new TFile(g_logName, 0);
    }
    TWdSocketServerFactory factory(kDebugPort, kMaxConnections, kBufferSize);
    if (!factory.IsListening()) {
        RtErrorPrintf("debugserver: cannot listen on port %u: %s\n", static_cast<unsigned>(kDebugPort),
                      LastHostError());
        return 1;
    }
    if (g_logFile)
        factory.SetLogCallback(WriteLogLine);
    factory.RegisterServices();
    for (;;)
        factory.WaitForever();
}
