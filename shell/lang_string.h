#pragma once
#include "lib/string.h"

// A string that holds one of the shell's numbered messages. Entry n of the
// program's string table holds "first,count": the message is the text lines
// first to first + count - 1, joined as stored (line ends included).
//
// Prompt messages (Ask) start with a key table: one byte N, the N key
// characters, the N result codes, then the prompt text (a printf format).
class TLangString : public TString {
public:
    TLangString();
    explicit TLangString(int message);
    ~TLangString() override;

    // The text of message `message`, or "MESSAGE #n" when the table has none.
    void Load(int message);
    // Load without the trailing CR and LF.
    void LoadTrimmed(int message);
    // This string becomes message `message` formatted with the arguments.
    // The message text is the format; the arguments are data.
    void Format(int message, ...);

    // The start of the text (the key count of a prompt message).
    const char* GetKeyTable() const;
    // The prompt text after the key table; empty for an empty string.
    const char* GetPromptText() const;

    // Asks on the console: this string becomes the formatted prompt text,
    // which is written; then keys are read until one of the table comes,
    // whose result code is returned. A printable key is shown and, when it
    // is not in the table, erased again; control keys are never echoed. At
    // the end of the input the answer of Ctrl-C (else Esc) is taken, 0 when
    // the table has neither.
    int Ask(int message, ...);
};

// The result codes in the key tables of the questions that answer Yes, No,
// All or Quit.
enum TAnswer : int { kAnswerYes = 1, kAnswerNo = 2, kAnswerAll = 3, kAnswerQuit = 4 };
