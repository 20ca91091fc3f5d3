#include "kernel/terminal_modes.h"

#include <signal.h>
#include <termios.h>

#include <cstdlib>
#include <initializer_list>

namespace {

// Plain globals, so that the signal handler can restore the modes.
int g_terminalFd = -1;
termios g_savedModes;
volatile sig_atomic_t g_rawActive = 0;
// The modes the terminal had when the program first awaited a key; the
// program leaves them so at its end, whatever a child program changed since.
termios g_startModes;
volatile sig_atomic_t g_haveStartModes = 0;

void RestoreStartModes()
{
    LeaveRawMode();
    if (g_haveStartModes)
        ::tcsetattr(g_terminalFd, TCSANOW, &g_startModes);
}

void OnFatalSignal(int sig)
{
    RestoreStartModes();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void InstallRestorers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(RestoreStartModes);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old{};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_DFL)
            continue; // the program handles it itself
        struct sigaction act{};
        act.sa_handler = OnFatalSignal;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

} // namespace

void EnterRawMode(int fd)
{
    if (g_rawActive)
        return;
    termios modes;
    if (::tcgetattr(fd, &modes) != 0)
        return;
    InstallRestorers();
    g_terminalFd = fd;
    g_savedModes = modes;
    if (!g_haveStartModes) {
        g_startModes = modes;
        g_haveStartModes = 1;
    }
    modes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &modes) == 0)
        g_rawActive = 1;
}

void LeaveRawMode()
{
    if (g_rawActive) {
        ::tcsetattr(g_terminalFd, TCSANOW, &g_savedModes);
        g_rawActive = 0;
    }
}
