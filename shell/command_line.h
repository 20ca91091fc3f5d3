#pragma once
#include "lib/string.h"

class TCommand;
class TSession;

// One input line: its redirections taken out ("<" input, ">" output, ">>"
// append; the last of a kind counts), the text before a "|" discarded, and
// the rest made into a command by the dispatcher.
class TCommandLine {
public:
    TCommandLine(TSession* session, const char* line);
    ~TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    // 1 when the line's first command is EXIT.
    int IsExit() const;
    // Runs the commands with descriptors 0 and 1 redirected and restored,
    // then writes "\r\n"; the result of the last command (0 for none).
    int Execute();

    static int IsRedirectChar(char c);
    void AppendCommand(TCommand* command);

    TCommand* GetFirstCommand() const { return m_first; }
    const TString& GetInputName() const { return m_inputName; }
    const TString& GetOutputName() const { return m_outputName; }
    const TString& GetAppendName() const { return m_appendName; }

private:
    TSession* m_session;
    TCommand* m_first = nullptr;
    TString m_inputName;
    TString m_outputName;
    TString m_appendName;
};
