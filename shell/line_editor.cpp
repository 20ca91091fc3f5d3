#include "shell/line_editor.h"

#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "kernel/runtime_io.h"
#include "shell/history.h"

#include <cstring>
#include <string>

namespace {
constexpr int kContinue = 2;
}

TLineEditor::TLineEditor(TKeyboardDevice& keyboard, TStringList& history) : m_keyboard(keyboard), m_history(history)
{
}

int TLineEditor::Edit(char* buffer, int size)
{
    if (!buffer || size < 1)
        return kEscaped;
    m_buffer = buffer;
    m_size = size;
    m_length = 0;
    m_cursor = 0;
    m_insert = true;
    m_historyIndex = -1;
    m_template = m_history.Get(0);
    m_buffer[0] = 0;
    if (!GetConsoleCursor(m_startColumn, m_startRow))
        m_startColumn = m_startRow = 0;

    int keyCode = 0;
    int virtualKey = 0;
    while (NextKey(keyCode, virtualKey)) {
        int result = OnKey(keyCode, virtualKey);
        if (result != kContinue)
            return result;
    }
    // The input ended: a line typed without its Enter still counts as one.
    return m_length > 0 ? OnKey('\r', Vk::Enter) : kEndOfInput;
}

bool TLineEditor::NextKey(int& keyCode, int& virtualKey)
{
    for (;;) {
        int shiftState = 0;
        int scanCode = 0;
        while (m_keyboard.ReadEvent(keyCode, shiftState, virtualKey, scanCode))
            if (TKeyboardDevice::IsKeyEvent(keyCode, virtualKey))
                return true;
        if (KeyboardAtEnd())
            return false;
        m_keyboard.WaitForever();
    }
}

int TLineEditor::OnKey(int keyCode, int virtualKey)
{
    switch (virtualKey) {
    case Vk::Backspace:
        Backspace();
        break;
    case Vk::Enter:
        RememberLine(m_history, m_buffer);
        // The line end goes after the whole line, also when it wraps.
        if (m_cursor != m_length)
            MoveTo(m_length);
        RtWrite(1, "\r\n", 2);
        return kLine;
    case Vk::Escape:
        return kEscaped;
    case Vk::End:
        if (m_cursor != m_length) {
            MoveTo(0);
            WriteRange(0, m_length);
            m_cursor = m_length;
        }
        break;
    case Vk::Home:
        if (m_cursor != 0) {
            m_cursor = 0;
            MoveTo(0);
        }
        break;
    case Vk::Left:
        if (m_cursor > 0)
            MoveTo(--m_cursor);
        break;
    case Vk::Right:
        if (m_cursor == m_length)
            CopyTemplateChar();
        else
            MoveTo(++m_cursor);
        break;
    case Vk::Up:
        if (m_historyIndex + 1 < m_history.GetCount())
            RecallHistory(m_historyIndex + 1);
        break;
    case Vk::Down:
        if (m_historyIndex > 0)
            RecallHistory(m_historyIndex - 1);
        break;
    case Vk::Insert:
        m_insert = !m_insert;
        break;
    case Vk::Delete:
        Delete();
        break;
    case Vk::F1:
        CopyTemplateChar();
        break;
    case Vk::F1 + 2: // F3
        ReplaceLine(m_template);
        break;
    default:
        TypeChar(static_cast<char>(keyCode & 0xFF));
        break;
    }
    return kContinue;
}

void TLineEditor::Backspace()
{
    if (m_cursor == 0)
        return;
    std::memmove(m_buffer + m_cursor - 1, m_buffer + m_cursor, static_cast<size_t>(m_length - m_cursor));
    m_buffer[--m_length] = 0;
    --m_cursor;
    MoveTo(m_cursor);
    WriteRange(m_cursor, m_length);
    WriteRange(m_length, m_length + 1, true);
    MoveTo(m_cursor);
}

void TLineEditor::Delete()
{
    if (m_cursor >= m_length)
        return;
    std::memmove(m_buffer + m_cursor, m_buffer + m_cursor + 1, static_cast<size_t>(m_length - m_cursor - 1));
    m_buffer[--m_length] = 0;
    WriteRange(m_cursor, m_length);
    WriteRange(m_length, m_length + 1, true);
    MoveTo(m_cursor);
}

void TLineEditor::CopyTemplateChar()
{
    if (m_template.GetLength() <= m_cursor || m_cursor >= m_size - 1)
        return;
    int oldLength = m_length;
    m_buffer[m_cursor] = m_template.GetChar(m_cursor);
    WriteRange(m_cursor, m_cursor + 1);
    m_length = m_cursor + 1;
    m_buffer[m_length] = 0;
    // What the cut removed is blanked, so that the screen shows the line.
    if (oldLength > m_length) {
        WriteRange(m_length, oldLength, true);
        MoveTo(m_length);
    }
    ++m_cursor;
}

void TLineEditor::TypeChar(char c)
{
    if (static_cast<unsigned char>(c) < 32 || m_length >= m_size - 1)
        return;
    if (m_insert && m_cursor < m_length) {
        std::memmove(m_buffer + m_cursor + 1, m_buffer + m_cursor, static_cast<size_t>(m_length - m_cursor));
        m_buffer[m_cursor] = c;
        m_buffer[++m_length] = 0;
        WriteRange(m_cursor, m_length);
        MoveTo(++m_cursor);
        return;
    }
    m_buffer[m_cursor] = c;
    if (m_cursor == m_length)
        m_buffer[++m_length] = 0;
    WriteRange(m_cursor, m_cursor + 1);
    ++m_cursor;
}

void TLineEditor::RecallHistory(int index)
{
    m_historyIndex = index;
    m_history.GotoIndex(index);
    m_template = m_history.GetCurrent();
    ReplaceLine(m_template);
}

void TLineEditor::ReplaceLine(const TString& text)
{
    MoveTo(0);
    WriteRange(0, m_length, true);
    int length = text.GetLength();
    if (length > m_size - 1)
        length = m_size - 1;
    std::memcpy(m_buffer, text.GetData(), static_cast<size_t>(length));
    m_buffer[length] = 0;
    m_length = length;
    MoveTo(0);
    WriteRange(0, m_length);
    m_cursor = m_length;
}

int TLineEditor::ColumnOf(int index) const
{
    return (m_startColumn + index) % kConsoleColumns;
}

int TLineEditor::RowOf(int index) const
{
    return m_startRow + (m_startColumn + index) / kConsoleColumns;
}

void TLineEditor::MoveTo(int index)
{
    SetConsoleCursor(ColumnOf(index), RowOf(index));
}

void TLineEditor::WriteRange(int from, int to, bool blanks)
{
    if (to <= from)
        return;
    std::string text = blanks ? std::string(static_cast<size_t>(to - from), ' ')
                              : std::string(m_buffer + from, static_cast<size_t>(to - from));
    RtWrite(1, text.data(), text.size());
    // The console keeps its row at the bottom when it scrolls; the line
    // start then moved up by the rows the text went past the bottom.
    int column = 0;
    int row = 0;
    if (GetConsoleCursor(column, row) && column == ColumnOf(to) && row < RowOf(to))
        m_startRow -= RowOf(to) - row;
}
