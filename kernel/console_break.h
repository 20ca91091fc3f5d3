#pragma once

// Ctrl-C while the program runs. While a key is awaited the terminal is raw
// and Ctrl-C is a key (code 3) like any other; at other times the terminal
// raises SIGINT, which ends the program unless it catches the break. While a
// child program runs in the foreground, Ctrl-C reaches only the child.

// Hosted-only: from now on SIGINT (Ctrl-C) sets the break flag instead of
// ending the program. While the flag is set, sleeps (SleepMilliseconds,
// SleepUntil) and the run-time's reads (RtRead) end at once and fail with
// EINTR, so that the running command stops.
bool CatchConsoleBreak();
// Hosted-only: true when Ctrl-C came since the last ClearConsoleBreak.
bool ConsoleBreakPending();
// Hosted-only: clears the break flag.
bool ClearConsoleBreak();
