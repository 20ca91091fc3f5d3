// Batch files and single lines run by a session.
#include "shell/session.h"

#include "kernel/console_break.h"
#include "kernel/runtime_io.h"
#include "shell/argument.h"
#include "shell/command_line.h"

int TSession::RunBatch(const char* fileName, TArgument* parameters)
{
    m_batchParams = parameters;
    m_batchName = fileName;
    if (IsNestedTooDeeply()) {
        WriteErrorMessage(kBatchNestedTooDeeply, fileName);
        return 1;
    }
    int file = RtOpen(fileName, RtReadOnly);
    if (file < 0) {
        m_inputHandle = 0;
        return 1;
    }
    m_inputHandle = file;
    char line[kLineSize];
    // The line is read before the prompt is shown: at the end of the file
    // nothing more is shown. Ctrl-C stops the batch file with its command.
    while (!ConsoleBreakPending() && ReadLine(line, sizeof line) >= 0) {
        if (m_echo)
            ShowPrompt();
        TString expanded;
        ExpandBatchParams(expanded, line);
        if (m_echo) {
            Write(expanded.GetData());
            WriteChar('\n');
        }
        TCommandLine commandLine(this, expanded.GetData());
        if (commandLine.IsExit())
            break;
        commandLine.Execute();
    }
    RtClose(file);
    m_inputHandle = 0;
    return 0;
}

TString& TSession::ExpandBatchParams(TString& target, const char* line)
{
    target.Clear();
    for (const char* p = line; *p; ++p) {
        if (*p != '%') {
            target.AppendChar(*p);
            continue;
        }
        char next = p[1];
        if (next == '0') {
            target += m_batchName;
            ++p;
        } else if (next >= '1' && next <= '9') {
            target.AppendText(GetBatchParam(next - '0'));
            ++p;
        } else {
            // "%" at the end stays; "%" with any other character keeps both
            // ("%%" is left for the dispatcher).
            target.AppendChar('%');
            if (next) {
                target.AppendChar(next);
                ++p;
            }
        }
    }
    return target;
}

const char* TSession::GetBatchParam(int n) const
{
    TArgument* node = m_batchParams;
    for (int i = 1; node && i < n; ++i)
        node = node->GetNext();
    return node && n >= 1 ? node->GetValue().GetData() : "";
}

void TSession::ExecuteLine(const char* text)
{
    TCommandLine commandLine(this, text);
    if (!commandLine.IsExit())
        commandLine.Execute();
}
