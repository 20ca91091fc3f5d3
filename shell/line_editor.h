#pragma once
#include <string>

#include "lib/keyboard_device.h"
#include "lib/string.h"
#include "lib/string_list.h"

// The console line editor: reads keys from the keyboard device and edits one
// line on a screen of the console's width (80 columns, fewer on a narrower
// terminal), with insert and overwrite modes, a template (F1, F3, Right at
// the end) and the command history (Up, Down).
//
// The line holds bytes; a UTF-8 sequence is one character, shown in one
// column and moved over, removed and copied as a whole. Its bytes, which come
// as one key each, are put in the line together once the last one came.
class TLineEditor {
public:
    // Results of Edit.
    static constexpr int kEndOfInput = -1; // the keyboard's input has ended
    static constexpr int kEscaped = 0;     // Esc: no line
    static constexpr int kLine = 1;        // Enter: a line, possibly empty

    TLineEditor(TKeyboardDevice& keyboard, TStringList& history);

    // Edits into `buffer` (at most size - 1 bytes and a terminator).
    int Edit(char* buffer, int size);

private:
    // Next key press; false once the input has ended.
    bool NextKey(int& keyCode, int& virtualKey);
    // Acts on one key; a result of Edit when the key ends the line, else 2.
    int OnKey(int keyCode, int virtualKey);

    void Backspace();
    void Delete();
    void CopyTemplateChar();
    // Collects the bytes of a character; a byte that cannot continue the
    // collected ones puts them in as characters of their own.
    void TypeByte(char byte);
    void FlushPending();
    void TypeChar(const char* bytes, int length);
    void RecallHistory(int index);
    void ReplaceLine(const TString& text);
    // Shows the line again on a row of its own after the width changed.
    void FollowWidth(int columns);

    // Byte index of the character after (before) the one at `index`.
    int NextChar(int index) const;
    int PreviousChar(int index) const;
    // Characters before byte index `index`.
    int CharsBefore(int index) const;
    // Screen place of the character `chars` characters after the line start.
    int ColumnAt(int chars) const;
    int RowAt(int chars) const;
    // Puts the screen cursor at byte index `index`.
    void MoveTo(int index);
    // Writes line bytes [from, to), or `count` blanks, with the screen cursor
    // at `from`; the cursor ends after them.
    void WriteRange(int from, int to);
    void WriteBlanks(int from, int count);
    // Writes the text that ends `endChars` characters after the line start.
    // When the console scrolled on the way, the line start moves up with it.
    void Show(const std::string& text, int endChars);

    TKeyboardDevice& m_keyboard;
    TStringList& m_history;
    char* m_buffer = nullptr;
    int m_size = 0;
    int m_length = 0;
    int m_cursor = 0;
    bool m_insert = true;
    int m_columns = 80;
    int m_startColumn = 0;
    int m_startRow = 0;
    int m_historyIndex = -1; // -1 until the first Up
    TString m_template;
    std::string m_pending; // bytes of a character still incomplete
};
