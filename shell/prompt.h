#pragma once
#include "lib/date_time.h"
#include "lib/string.h"

// The prompt used when PROMPT is not defined.
constexpr const char* kDefaultPrompt = "$p$g";

// Appends `text` to `out` with its "$" codes expanded: $Q "=", $$ "$", $T the
// time and $D the date of `now`, $P the current directory (lower case), $V
// "command", $N the current drive letter, $G ">", $L "<", $B "|", $_ a line
// feed, $E the escape character, $H a backspace; any other code and a "$" at
// the end give nothing.
void ExpandPrompt(const char* text, const TDateTime& now, TString& out);
