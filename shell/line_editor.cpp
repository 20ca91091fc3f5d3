/*
 * Edits one line in the caller's buffer and keeps the screen in step with it. Edit fetches keys
 * through NextKey and gives each to OnKey, whose handlers change m_buffer, m_length and m_cursor,
 * redraw what changed and leave the screen cursor at m_cursor. Indexes into the buffer count bytes
 * while screen places count characters, so CharsBefore stands between the two. Writing starts
 * wherever the screen cursor is, so a MoveTo has to come first when it is elsewhere. Show corrects
 * m_startRow after a scroll, and later MoveTo calls rely on that.
 */
#include "shell/line_editor.h"

#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "kernel/runtime_io.h"
#include "lib/utf8.h"
#include "shell/history.h"

#include <cstring>

namespace {
// Differs from the three results of Edit, so OnKey can return either kind through one int.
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
    m_pending.clear();
    m_buffer[0] = 0;
    if (!GetConsoleWidth(m_columns) || m_columns < 1)
        m_columns = kConsoleColumns;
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
    FlushPending();
    // The flush above comes before this test because the held bytes may be all there is. Going
    // through OnKey stores the line in the history and writes the line end as a real Enter does.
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
        // The queue is emptied before the end is tested, so keys that came before the end are
        // still delivered.
        if (KeyboardAtEnd())
            return false;
        m_keyboard.WaitForever();
    }
}

int TLineEditor::OnKey(int keyCode, int virtualKey)
{
    int columns = m_columns;
    if (GetConsoleWidth(columns) && columns > 0 && columns != m_columns)
        FollowWidth(columns);
    // Held bytes must be in the line before an editing key acts on it; Backspace would otherwise
    // remove the character before them.
    if (virtualKey != Vk::Character)
        FlushPending();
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
        if (m_cursor > 0) {
            m_cursor = PreviousChar(m_cursor);
            MoveTo(m_cursor);
        }
        break;
    case Vk::Right:
        if (m_cursor == m_length) {
            CopyTemplateChar();
        } else {
            m_cursor = NextChar(m_cursor);
            MoveTo(m_cursor);
        }
        break;
    case Vk::Up:
        // From -1 the first Up asks for entry 0, and an empty history fails the test (0 < 0). Down
        // stops at entry 0 and never returns to -1.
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
        TypeByte(static_cast<char>(keyCode & 0xFF));
        break;
    }
    return kContinue;
}

void TLineEditor::Backspace()
{
    if (m_cursor == 0)
        return;
    int from = PreviousChar(m_cursor);
    std::memmove(m_buffer + from, m_buffer + m_cursor, static_cast<size_t>(m_length - m_cursor));
    m_length -= m_cursor - from;
    m_buffer[m_length] = 0;
    m_cursor = from;
    MoveTo(m_cursor);
    WriteRange(m_cursor, m_length);
    // One blank is enough however many bytes went, since a character takes one column: Backspace
    // after "aé" cuts m_length from 3 to 1 but clears a single column.
    WriteBlanks(m_length, 1);
    MoveTo(m_cursor);
}

void TLineEditor::Delete()
{
    if (m_cursor >= m_length)
        return;
    int end = NextChar(m_cursor);
    std::memmove(m_buffer + m_cursor, m_buffer + end, static_cast<size_t>(m_length - end));
    m_length -= end - m_cursor;
    m_buffer[m_length] = 0;
    // No MoveTo is needed first: the screen cursor already stands at m_cursor between keys.
    WriteRange(m_cursor, m_length);
    WriteBlanks(m_length, 1);
    MoveTo(m_cursor);
}

void TLineEditor::CopyTemplateChar()
{
    // The template's character in the place of the cursor's character.
    const char* text = m_template.GetData();
    int length = m_template.GetLength();
    // The place in the template is found by characters, not bytes: after "é" (2 bytes, 1
    // character) the template "abc" gives "b".
    int at = Utf8PrefixBytes(text, length, CharsBefore(m_cursor));
    int bytes = Utf8CharLength(text + at, length - at);
    if (bytes == 0 || m_cursor + bytes > m_size - 1)
        return;
    int oldChars = CharsBefore(m_length);
    std::memcpy(m_buffer + m_cursor, text + at, static_cast<size_t>(bytes));
    // The line ends after the copied character: "abcd" with the cursor at 1 and the template "xyz"
    // becomes "ay", and the 2 columns left over are blanked below.
    m_length = m_cursor + bytes;
    m_buffer[m_length] = 0;
    WriteRange(m_cursor, m_length);
    m_cursor = m_length;
    // What the cut removed is blanked, so that the screen shows the line.
    int chars = CharsBefore(m_length);
    if (oldChars > chars) {
        WriteBlanks(m_length, oldChars - chars);
        MoveTo(m_length);
    }
}

void TLineEditor::TypeByte(char byte)
{
    if (!m_pending.empty() && (static_cast<unsigned char>(byte) & 0xC0) == 0x80) {
        m_pending += byte;
        int length = static_cast<int>(m_pending.size());
        if (length < Utf8SequenceLength(m_pending[0]))
            return;
        // A sequence may have its full number of bytes and still not form one character; its bytes
        // then go in one by one.
        if (Utf8CharLength(m_pending.data(), length) != length) {
            FlushPending();
            return;
        }
        std::string character;
        character.swap(m_pending);
        TypeChar(character.data(), length);
        return;
    }
    FlushPending();
    if (Utf8SequenceLength(byte) > 0)
        m_pending = byte;
    else
        TypeChar(&byte, 1);
}

void TLineEditor::FlushPending()
{
    std::string bytes;
    bytes.swap(m_pending);
    for (char byte : bytes)
        TypeChar(&byte, 1);
}

void TLineEditor::TypeChar(const char* bytes, int length)
{
    if ((length == 1 && static_cast<unsigned char>(bytes[0]) < 32) || m_length >= m_size - 1)
        return;
    bool inside = m_cursor < m_length;
    int replaced = inside && !m_insert ? NextChar(m_cursor) - m_cursor : 0;
    // Overwriting can change the byte count: "é" over "a" has replaced 1 and length 2, so the tail
    // moves up by one byte and the line needs room for it.
    if (m_length - replaced + length > m_size - 1)
        return;
    std::memmove(m_buffer + m_cursor + length, m_buffer + m_cursor + replaced,
                 static_cast<size_t>(m_length - m_cursor - replaced));
    std::memcpy(m_buffer + m_cursor, bytes, static_cast<size_t>(length));
    m_length += length - replaced;
    m_buffer[m_length] = 0;
    // Only an insert inside the line shifts the columns after it. Overwriting swaps one column for
    // one and appending has no tail, so the new character alone is written.
    if (inside && m_insert) {
        WriteRange(m_cursor, m_length);
        m_cursor += length;
        MoveTo(m_cursor);
        return;
    }
    WriteRange(m_cursor, m_cursor + length);
    m_cursor += length;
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
    // The old text is blanked while the buffer still holds it, because its width is counted from
    // there.
    WriteBlanks(0, CharsBefore(m_length));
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

void TLineEditor::FollowWidth(int columns)
{
    // What the terminal did with the rows already shown is unknown; a row
    // of its own shows the line as it is.
    MoveTo(m_length);
    // Changed only after the MoveTo above, which needs the width the shown rows were laid out
    // with.
    m_columns = columns;
    RtWrite(1, "\r\n", 2);
    if (!GetConsoleCursor(m_startColumn, m_startRow))
        m_startColumn = m_startRow = 0;
    WriteRange(0, m_length);
    MoveTo(m_cursor);
}

int TLineEditor::NextChar(int index) const
{
    return index + Utf8CharLength(m_buffer + index, m_length - index);
}

// Walks from the line start and keeps the last character start below index: for "aéb" and index 3
// it steps from 0 to 1 and stops, as the next start is 3.
int TLineEditor::PreviousChar(int index) const
{
    int at = 0;
    for (int next; (next = NextChar(at)) < index; at = next) {
    }
    return at;
}

int TLineEditor::CharsBefore(int index) const
{
    return Utf8CharCount(m_buffer, index);
}

// Edit and OnKey keep m_columns at 1 or more, so the division is defined. With start column 4 and
// 80 columns, character 80 is at column 4, one row down.
int TLineEditor::ColumnAt(int chars) const
{
    return (m_startColumn + chars) % m_columns;
}

int TLineEditor::RowAt(int chars) const
{
    return m_startRow + (m_startColumn + chars) / m_columns;
}

void TLineEditor::MoveTo(int index)
{
    int chars = CharsBefore(index);
    SetConsoleCursor(ColumnAt(chars), RowAt(chars));
}

void TLineEditor::WriteRange(int from, int to)
{
    if (to > from)
        Show(std::string(m_buffer + from, static_cast<size_t>(to - from)), CharsBefore(to));
}

void TLineEditor::WriteBlanks(int from, int count)
{
    if (count > 0)
        Show(std::string(static_cast<size_t>(count), ' '), CharsBefore(from) + count);
}

void TLineEditor::Show(const std::string& text, int endChars)
{
    RtWrite(1, text.data(), text.size());
    // The console keeps its row at the bottom when it scrolls; the line
    // start then moved up by the rows the text went past the bottom.
    int column = 0;
    int row = 0;
    // A text due to end in row 25 that leaves the cursor in row 24 moves m_startRow up by 1.
    // Another column than expected is not explained by scrolling, so nothing is corrected.
    if (GetConsoleCursor(column, row) && column == ColumnAt(endChars) && row < RowAt(endChars))
        m_startRow -= RowAt(endChars) - row;
}
