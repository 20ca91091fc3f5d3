/*
 * Turns a prompt pattern into text and writes it to standard output. ShowPrompt picks the pattern
 * from PROMPT or the default. ExpandPrompt appends the expansion to a string, so that the whole
 * prompt goes out in one write.
 */
#include "shell/prompt.h"

#include "kernel/drives.h"
#include "kernel/runtime_io.h"
#include "lib/environment.h"
#include "lib/path_name.h"
#include "shell/session.h"

#include <memory>

namespace {
// PROMPT is read through a buffer of this size; a longer value is cut.
constexpr int kPromptBufferSize = 128;
}

void ExpandPrompt(const char* text, const TDateTime& now, TString& out)
{
    for (const char* p = text; p && *p; ++p) {
        if (*p != '$') {
            out.AppendChar(*p);
            continue;
        }
        // Steps onto the code letter, which the loop's own ++p then passes. For a "$" at the end
        // the break keeps that ++p from going beyond the terminator.
        if (!*++p)
            break;
        char code = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        TString piece;
        switch (code) {
        case 'Q': out.AppendChar('='); break;
        case '$': out.AppendChar('$'); break;
        case 'T': out += TSession::FormatTime(piece, now); break;
        case 'D': out += TSession::FormatDate(piece, now); break;
        case 'P':
            piece = TPathName("").GetFullPath();
            piece.Lower();
            out += piece;
            break;
        case 'V': out.AppendText("command"); break;
        case 'N': {
            uint32_t drive = 0;
            GetCurrentDrive(drive);
            // Drives count from 0, so 2 gives C.
            out.AppendChar(static_cast<char>('A' + drive));
            break;
        }
        case 'G': out.AppendChar('>'); break;
        case 'L': out.AppendChar('<'); break;
        case 'B': out.AppendChar('|'); break;
        case '_': out.AppendChar('\n'); break;
        case 'E': out.AppendChar('\x1b'); break;
        case 'H': out.AppendChar('\b'); break;
        default: break;
        }
    }
}

void TSession::ShowPrompt()
{
    TDateTime now;
    char text[kPromptBufferSize] = "";
    std::unique_ptr<TEnvironment> environment(TEnvironment::OpenProcessEnv());
    // Without an environment the default is used. A PROMPT that is found but empty still counts as
    // defined, and then nothing is written.
    bool defined = environment && environment->Find("PROMPT", text, sizeof text);
    TString prompt;
    ExpandPrompt(defined ? text : kDefaultPrompt, now, prompt);
    if (prompt.GetLength() > 0)
        RtWrite(1, prompt.GetData(), static_cast<size_t>(prompt.GetLength()));
}
