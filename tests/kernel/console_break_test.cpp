#include "kernel/console_break.h"

#include "kernel/runtime_io.h"
#include "kernel/service.h"
#include "kernel/time.h"
#include "terminal_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

// Presses Ctrl-C (SIGINT to the process) from another thread once `ms` have passed.
std::thread CtrlCAfter(int ms)
{
    return std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(getpid(), SIGINT);
    });
}

// Each step reports what a service answered: "+" success, "-" failure with its reason.
void Note(std::string& report, bool success)
{
    report += success ? "+" : std::string("-") + LastHostError();
    report += "|";
}

std::string Flag()
{
    return ConsoleBreakPending() ? "set|" : "clear|";
}

TEST(ConsoleBreak, CaughtCtrlCStopsSleepsAndReads)
{
    ChildResult r = RunInChild(false, [] {
        std::string report;
        Note(report, CatchConsoleBreak());
        report += Flag();
        std::thread press = CtrlCAfter(50);
        Note(report, SleepMilliseconds(15000)); // ends with the Ctrl-C
        press.join();
        report += Flag();
        Note(report, SleepUntil(0xFFFFFFFFFFFFFFFFull)); // a Ctrl-C still set ends it at once
        Note(report, ClearConsoleBreak());
        Note(report, SleepMilliseconds(1));
        int fds[2];
        if (pipe(fds) != 0)
            return;
        press = CtrlCAfter(50);
        long got = RtRead(fds[0], fds, 1); // nothing comes: the Ctrl-C ends the read
        press.join();
        report += std::to_string(got) + "|";
        ClearConsoleBreak();
        Note(report, RtWrite(fds[1], "x", 1) == 1);
        char c = 0;
        long read = RtRead(fds[0], &c, 1);
        report += std::to_string(read) + c;
        Report(report);
    });
    EXPECT_EQ(r.output, "+|clear|-Interrupted system call|set|-Interrupted system call|+|+|-1|+|1x");
    EXPECT_EQ(r.exitCode, 0);
}

TEST(ConsoleBreak, UncaughtCtrlCEndsTheProgram)
{
    ChildResult r = RunInChild(false, [] {
        raise(SIGINT);
        Report("still here");
    });
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.exitCode, 128 + SIGINT);
}

} // namespace
