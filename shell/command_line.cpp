/*
 * Splits a raw input line into redirection names and command text, then runs the resulting command
 * with descriptors 0 and 1 pointed at those files. The constructor does all the parsing and gives
 * the remaining text to CreateCommand; Execute later opens the files around each command and puts
 * the saved descriptors back. The commands form a singly linked list that the line owns and
 * deletes. The constructor adds at most one command, and others can join through AppendCommand
 * before Execute.
 */
#include "shell/command_line.h"

#include "kernel/runtime_io.h"
#include "shell/command.h"
#include "shell/dispatcher.h"
#include "shell/lexical.h"
#include "shell/session.h"

#include <cstring>

namespace {

// A redirection name after its mark: delimiters skipped, then up to the next
// delimiter or redirection mark. The position after the name.
const char* ReadName(const char* p, TString& name)
{
    p = SkipDelimiters(p);
    const char* start = p;
    while (*p && !TCommandLine::IsRedirectChar(*p) && !IsDelimiterChar(*p))
        ++p;
    // With nothing between the mark and the next stop the name is empty, which the constructor and
    // Redirect both take as no redirection.
    name = TString(start, static_cast<int32_t>(p - start));
    return p;
}

// Makes the file descriptor `target`; a file that cannot be opened leaves
// the descriptor as it is.
void Redirect(const TString& name, int flags, int target)
{
    if (name.GetLength() == 0)
        return;
    int fd = RtOpen(name.GetData(), flags);
    if (fd < 0)
        return;
    // The target now refers to the opened file itself, so the first descriptor can be closed.
    RtDup2(fd, target);
    RtClose(fd);
}

} // namespace

TCommandLine::TCommandLine(TSession* session, const char* line) : m_session(session)
{
    TString text;
    const char* p = line;
    while (*p) {
        char c = *p;
        // Quotes are tested first so that a mark inside them stays command text; an unclosed quote
        // takes the rest of the line.
        if (c == '"' || c == '\'') {
            // A quoted part is copied as it stands, quotes included.
            const char* close = std::strchr(p + 1, c);
            size_t length = close ? static_cast<size_t>(close + 1 - p) : std::strlen(p);
            text.AppendData(p, static_cast<int32_t>(length));
            p += length;
        } else if (c == '|') {
            // No pipes: what came before is discarded.
            text.Clear();
            ++p;
        } else if (c == '>' && p[1] == '>') {
            // The two output forms clear each other, so descriptor 1 has one target: "dir >a >>b"
            // ends with an empty output name and the append name "b".
            m_outputName.Clear();
            p = ReadName(p + 2, m_appendName);
        } else if (c == '>') {
            m_appendName.Clear();
            p = ReadName(p + 1, m_outputName);
        } else if (c == '<') {
            p = ReadName(p + 1, m_inputName);
        } else {
            if (c != '\r' && c != '\n')
                text += c;
            ++p;
        }
    }
    const char* command = SkipDelimiters(text.GetData());
    // A line of nothing but redirections makes no command, and m_first stays null.
    if (!*command)
        return;
    TCommand* made = CreateCommand(session, command);
    if (m_inputName.GetLength())
        made->SetInputFile(m_inputName);
    if (m_outputName.GetLength())
        made->SetOutputFile(m_outputName);
    if (m_appendName.GetLength())
        made->SetAppendFile(m_appendName);
    AppendCommand(made);
}

TCommandLine::~TCommandLine()
{
    while (m_first) {
        // The link is read before the node that holds it is deleted.
        TCommand* next = m_first->GetNextCommand();
        delete m_first;
        m_first = next;
    }
}

int TCommandLine::IsExit() const
{
    return m_first && m_first->IsExit() ? 1 : 0;
}

int TCommandLine::IsRedirectChar(char c)
{
    return c == '<' || c == '>' || c == '|';
}

void TCommandLine::AppendCommand(TCommand* command)
{
    command->SetNextCommand(nullptr);
    if (!m_first) {
        m_first = command;
        return;
    }
    TCommand* last = m_first;
    while (last->GetNextCommand())
        last = last->GetNextCommand();
    last->SetNextCommand(command);
}

int TCommandLine::Execute()
{
    if (!m_first)
        return 0;
    // Redirection needs a saved descriptor to come back to.
    int savedInput = RtDup(0);
    int savedOutput = RtDup(1);
    int result = 0;
    // A nonzero result ends the list early, so later commands run only after successes.
    for (TCommand* command = m_first; command && result == 0; command = command->GetNextCommand()) {
        if (savedInput >= 0)
            Redirect(m_inputName, RtReadOnly, 0);
        if (savedOutput >= 0) {
            Redirect(m_outputName, RtWriteOnly | RtCreate | RtTruncate, 1);
            Redirect(m_appendName, RtWriteOnly | RtCreate | RtAppend, 1);
        }
        result = command->Run();
        if (savedInput >= 0)
            RtDup2(savedInput, 0);
        if (savedOutput >= 0)
            RtDup2(savedOutput, 1);
    }
    m_session->Write("\r\n");
    // %ERRORLEVEL% expansion reads this value; a line without a command has returned above and
    // leaves the former one.
    ErrorLevel = static_cast<uint32_t>(result);
    if (savedInput >= 0)
        RtClose(savedInput);
    if (savedOutput >= 0)
        RtClose(savedOutput);
    return result;
}
