#pragma once
#include "lib/string_list.h"

// The command history: typed lines, newest first, no two equal, at most
// kHistoryLines of them.
constexpr int kHistoryLines = 99;

// Puts `line` first in the history: an equal older line goes, and so does the
// oldest line once the history would hold more than kHistoryLines.
// An empty line is not remembered.
void RememberLine(TStringList& history, const char* line);
