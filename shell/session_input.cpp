// Line input of a session: a batch file byte by byte (no read-ahead, so that
// a nested session goes on where this one stopped), the console through the
// line editor.
#include "shell/session.h"

#include "kernel/runtime_io.h"
#include "shell/line_editor.h"

int TSession::ReadLine(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    if (m_inputHandle == 0)
        return EditLine(buffer, size);
    int stored = 0;
    bool gotAny = false;
    char c;
    while (stored < size - 1 && RtRead(m_inputHandle, &c, 1) == 1) {
        gotAny = true;
        if (c == '\n' || c == 0)
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return gotAny ? 1 : -1;
}

int TSession::EditLine(char* buffer, int size)
{
    TLineEditor editor(*Keyboard, *History);
    return editor.Edit(buffer, size);
}
