#pragma once

// Internal to kernel/: the terminal's modes while the keyboard awaits a key.
// The terminal is raw only while a key is awaited; the modes it had when the
// program first awaited one are put back at exit and when SIGINT, SIGTERM or
// SIGHUP ends the program (unless the program handles the signal itself).

// Makes the terminal `fd` raw (no echo, no line editing, no signals or flow
// control from keys), keeping its modes for LeaveRawMode. Does nothing while
// it is raw already or when `fd` is no terminal.
void EnterRawMode(int fd);
// Gives the terminal back the modes it had before EnterRawMode.
void LeaveRawMode();
