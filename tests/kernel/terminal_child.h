#pragma once
// Runs a piece of test code in a child process whose standard input and output
// are a pseudo-terminal (or a pipe), feeds it input and collects its output.
// Every wait is bounded; a child that does not end is killed by its pid.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    std::string output;
    int exitCode = -1;
    bool canonicalAfter = false; // the terminal's ICANON and ECHO were on after the child ended
};

// Writes `text` to the child's standard output, for the parent to read.
inline void Report(const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// `body` runs in the child, which ends with exit(0) after it. `input` pieces
// are written one after the other, each after `pauseMs`, so that a piece can
// stand alone (a lone Esc); on a terminal each piece also waits (bounded) until
// the child has the terminal in raw mode again, i.e. awaits the next key, so a
// slow child never sees a piece echoed by the cooked terminal. The output is
// read until the child closes it.
inline ChildResult RunInChild(bool terminal, const std::function<void()>& body,
                              const std::vector<std::string>& input = {}, int pauseMs = 150)
{
    ChildResult result;
    int master = -1;
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    pid_t pid;
    if (terminal) {
        winsize ws{};
        ws.ws_row = 24;
        ws.ws_col = 120;
        pid = forkpty(&master, nullptr, nullptr, &ws);
    } else {
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return result;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]); close(toChild[1]); close(fromChild[0]); close(fromChild[1]);
        }
    }
    if (pid < 0)
        return result;
    if (pid == 0) {
        body();
        std::exit(0); // runs the exit handlers, as a program ending normally does
    }
    int out = terminal ? master : fromChild[0];
    int in = terminal ? master : toChild[1];
    if (!terminal) {
        close(toChild[0]);
        close(fromChild[1]);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto drain = [&](int ms) {
        char buffer[4096];
        pollfd p{out, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            result.output.append(buffer, static_cast<size_t>(n));
            ms = 0;
        }
        return true;
    };
    auto awaitRaw = [&] {
        for (int i = 0; i < 500; ++i) {
            termios modes;
            if (tcgetattr(master, &modes) != 0 || !(modes.c_lflag & ICANON))
                return;
            siginfo_t ended{};
            if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
                return; // the child ended: nothing will read the piece

            drain(10);
        }
    };
    drain(pauseMs);
    for (const std::string& piece : input) {
        if (terminal)
            awaitRaw();
        if (write(in, piece.data(), piece.size()) < 0)
            break;
        drain(pauseMs);
    }
    if (!terminal)
        close(toChild[1]);
    bool open = true;
    for (;;) {
        int status;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (open)
            open = drain(50);
        else
            usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (open)
                drain(50);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
    }
    if (terminal) {
        termios modes;
        result.canonicalAfter = tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
        close(master);
    } else {
        close(fromChild[0]);
    }
    return result;
}
