#pragma once
#include "lib/string.h"

// One node of an argument list (a command's plain arguments, a batch file's
// parameters).
class TArgument {
public:
    explicit TArgument(const char* text);
    ~TArgument();
    TArgument(const TArgument&) = delete;
    TArgument& operator=(const TArgument&) = delete;

    // The value's characters; the option scanner may cut them in place.
    char* GetText() const { return m_text; }
    const TString& GetValue() const { return m_value; }
    // Takes the text as it now stands (after a cut) as the value.
    void SyncValue();

    TArgument* GetNext() const { return m_next; }
    void SetNext(TArgument* next) { m_next = next; }

private:
    char* m_text;
    TString m_value;
    TArgument* m_next = nullptr;
};
