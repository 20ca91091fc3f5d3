#pragma once
#include "lib/string.h"

// A received command line as the console log shows it: the bytes unchanged,
// except that control characters, UTF-8 encoded C1 controls and bytes that
// form no valid UTF-8 are written as \xNN (two upper-case hex digits), so a
// client cannot send terminal controls to the operator's console. The line
// end (LF or CR LF) stays as it came.
TString FtpLogText(const char* line);
