#pragma once
#include <cstdarg>
#include <cstdint>

#include "lib/section.h"
#include "lib/share_object.h"

// Receives each character that the formatter produces.
using TFormatCallback = void (*)(void* userData, int character);

// Runs the printf formatter (standard conversions, widths, flags) and hands
// each produced character, in order, to callback(userData, character).
// Returns the number of characters produced, -1 on a format error.
int FormatToCallback(TFormatCallback callback, void* userData, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The text type: a shared block holding a NUL-terminated byte string (the
// used size counts the NUL). Copies share the text; every change first makes
// it private. Arguments that point into the string's own text are safe.
class TString : public TShareObject {
public:
    TString();
    TString(const TString& other);
    TString(const char* text);
    TString(const char* data, int32_t length);
    ~TString() override;

    TString& operator=(const TString& other);
    TString& operator=(const char* text);
    void Clear();

    // GetData (inherited) gives the text, or a static empty text without a
    // block; never null. SetData on a string passes the terminating NUL too.
    int32_t GetLength() const;
    // The byte at index for 0 <= index <= length (length gives the NUL), else 0.
    char GetChar(int32_t index) const;
    // Pointer at the first occurrence, null when none or without a block.
    const char* FindChar(char character) const;
    const char* FindText(const char* text) const;

    // Byte-wise comparison of the texts (unsigned); a string without a block
    // sorts after every string that has one, an empty text included.
    int Compare(const TShareObject& other) const override;

    // This string becomes dataA followed by dataB (and a NUL) in a new block.
    void SetConcat(const char* dataA, int32_t lengthA, const char* dataB, int32_t lengthB);
    // Appends `length` bytes (which must not contain the terminator).
    void AppendData(const char* data, int32_t length);
    void AppendChar(char character);
    // As AppendData, but length 0 changes nothing.
    void AppendAndEnd(const char* data, int32_t length);
    void AppendText(const char* text);
    TString& operator+=(const char* text);
    TString& operator+=(char character);
    TString& operator+=(const TString& other);

    // destination = `length` bytes from `offset` (both bounded to the text),
    // a NUL and `extra` zero bytes; its used size counts them all.
    void Substring(TString& destination, int32_t length, int32_t offset, int32_t extra) const;

    void Upper();
    void Lower();
    // Strips trailing CR and LF bytes; stripping everything leaves no block.
    void RemoveCrLf();
    // Replaces every occurrence of oldText by newText, searching on after
    // each inserted text. An empty oldText replaces nothing.
    void Replace(const char* oldText, const char* newText);

    // Formats into the string (its old text goes; the arguments may point
    // into it). Returns the number of characters produced; nothing produced
    // leaves the string without a block.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    virtual char ToUpperChar(char character) const;
    virtual char ToLowerChar(char character) const;

protected:
    // Replaces the strlen(oldText) bytes at `position` (in this string's
    // private text) by newText. Caller holds the lock and made it private.
    void ReplaceAt(char* position, const char* oldText, const char* newText);

private:
    void ChangeCase(bool upper);
};

TString operator+(const TString& a, const TString& b);
TString operator+(const TString& a, const char* b);
TString operator+(const char* a, const TString& b);

// The formatter callback that appends to a TString (userData).
void AppendCharCallback(void* string, int character);

// The module's global section "String", created on first use.
TSection& StringSection();
