#pragma once
#include <cstdint>

// The console: one model of the screen (80 columns, cursor column and row)
// serves every way the programs write to and ask about it: the run-time's
// writes to descriptors 1 and 2 when they are the console, the console write
// services and the cursor services.
//
// Output to the terminal wraps at column 80, or at the terminal's width when
// that is less (read at every write, so a window-size change counts at once).
// A line feed starts the next line at column 0, as on every terminal of the
// host. Single high bytes (code page 437) are shown as their glyphs when the
// terminal takes UTF-8; a complete UTF-8 sequence within one write is passed
// on as one character of one column. Output to a file or pipe is written as
// it is; the model still follows it (there a line feed keeps the column).
// When the model reaches the bottom row the screen scrolls and the row stays.

constexpr int kConsoleColumns = 80;

bool GetConsoleCursor(int& column, int& row);
bool SetConsoleCursor(int column, int row);
bool GetCursorPosition(int& column, int& row);
bool SetCursorPosition(int column, int row);
// Write to the console itself, whatever descriptor 1 is redirected to.
bool WriteConsoleChar(char c);
bool WriteConsoleString(const char* text);
bool ClearConsole();
// Hosted-only: the columns of the console's rows, kConsoleColumns or the
// terminal's width when that is less.
bool GetConsoleWidth(int& columns);
// Shows the console of the function key with this scan code (F1 is 0x3B). The
// hosted machine has one console, that of F1; other keys fail.
bool SwitchConsole(uint8_t scanCode);

// Test hooks: take descriptor 1 again as the console; set the model's cursor
// without moving the terminal's.
void ReopenConsoleOutput();
void ResetConsoleModel(int column, int row);
