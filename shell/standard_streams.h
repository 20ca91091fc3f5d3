#pragma once
#include "shell/lang_string.h"
#include "shell/resources/messages.h"

#include <cstddef>

// Room for one formatted field (a grouped number, a date, a time) and its NUL.
constexpr size_t kFormattedSize = 48;

// Output to descriptors 1 and 2 and input from descriptor 0, as the session
// and every command use them: each write is one write of the whole text, so
// redirection and the console see it as the program wrote it.
class TStandardStreams {
public:
    void Write(const char* text);
    void WriteChar(char c);
    void WriteError(const char* text);
    // The number of bytes read, 0 for a size that is not positive.
    long Read(void* buffer, int size);

    // Message `message` as stored, or formatted with the arguments (which
    // are data, never a format), to descriptor 1 or 2.
    void WriteMessage(TMessage message);
    void WriteErrorMessage(TMessage message);
    template <class... Arguments>
    void WriteMessage(TMessage message, Arguments... arguments)
    {
        TLangString text;
        text.Format(message, arguments...);
        Write(text.GetData());
    }
    template <class... Arguments>
    void WriteErrorMessage(TMessage message, Arguments... arguments)
    {
        TLangString text;
        text.Format(message, arguments...);
        WriteError(text.GetData());
    }
};
