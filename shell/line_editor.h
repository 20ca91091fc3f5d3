#pragma once
#include "lib/keyboard_device.h"
#include "lib/string.h"
#include "lib/string_list.h"

// The console line editor: reads keys from the keyboard device and edits one
// line on an 80-column screen, with insert and overwrite modes, a template
// (F1, F3, Right at the end) and the command history (Up, Down).
class TLineEditor {
public:
    // Results of Edit.
    static constexpr int kEndOfInput = -1; // the keyboard's input has ended
    static constexpr int kEscaped = 0;     // Esc: no line
    static constexpr int kLine = 1;        // Enter: a line, possibly empty

    TLineEditor(TKeyboardDevice& keyboard, TStringList& history);

    // Edits into `buffer` (at most size - 1 characters and a terminator).
    int Edit(char* buffer, int size);

private:
    // Next key press; false once the input has ended.
    bool NextKey(int& keyCode, int& virtualKey);
    // Acts on one key; a result of Edit when the key ends the line, else 2.
    int OnKey(int keyCode, int virtualKey);

    void Backspace();
    void Delete();
    void CopyTemplateChar();
    void TypeChar(char c);
    void RecallHistory(int index);
    void ReplaceLine(const TString& text);

    // Screen place of line index `index`, counted from the line start.
    int ColumnOf(int index) const;
    int RowOf(int index) const;
    void MoveTo(int index);
    // Writes line characters [from, to) (or blanks instead) with the screen
    // cursor at `from`; the cursor ends after them. When the console scrolled
    // on the way, the line start moves up with it.
    void WriteRange(int from, int to, bool blanks = false);

    TKeyboardDevice& m_keyboard;
    TStringList& m_history;
    char* m_buffer = nullptr;
    int m_size = 0;
    int m_length = 0;
    int m_cursor = 0;
    bool m_insert = true;
    int m_startColumn = 0;
    int m_startRow = 0;
    int m_historyIndex = -1; // -1 until the first Up
    TString m_template;
};
