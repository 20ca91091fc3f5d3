/*
 * Implements a copy-on-write byte text on top of TShareObject, plus a printf formatter that feeds
 * a callback character by character. The used size counts the closing NUL, so a text of n bytes
 * uses n + 1; a string without a block also has length 0 but compares differently from an empty
 * text. Edits work on a private block, or build a new one and only then release the old, so
 * arguments may point into the old text. Appending runs through AppendData and SetConcat,
 * replacement through ReplaceAt.
 */
#include "lib/string.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FormatOutput {
    TFormatCallback callback;
    void* userData;
    int count;
};

// The formatter's per-character output: counts the character and forwards it.
void FormatCallbackPutChar(FormatOutput& output, char character)
{
    ++output.count;
    output.callback(output.userData, static_cast<unsigned char>(character));
}

int32_t TextLength(const char* text)
{
    if (!text)
        return 0;
    size_t length = std::strlen(text);
    // The cap leaves room for callers to add 1 for the NUL without overflowing int32_t.
    return length > INT32_MAX - 2 ? INT32_MAX - 2 : static_cast<int32_t>(length);
}

bool IsLineEnd(char character)
{
    return character == '\r' || character == '\n';
}

} // namespace

int FormatToCallback(TFormatCallback callback, void* userData, const char* format, va_list args)
{
    if (!format)
        return -1;
    char small[256];
    va_list copy;
    // Each vsnprintf pass consumes a va_list, so both passes run on copies and args stays usable
    // for the second.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return -1;
    const char* text = small;
    std::vector<char> large;
    // vsnprintf returns the full length without the NUL, even when it cut the text: 255 characters
    // still fit in small, 256 need a second pass into 257 bytes.
    if (static_cast<size_t>(length) >= sizeof small) {
        large.resize(static_cast<size_t>(length) + 1);
        va_copy(copy, args);
        std::vsnprintf(large.data(), large.size(), format, copy);
        va_end(copy);
        text = large.data();
    }
    FormatOutput output{callback, userData, 0};
    for (int i = 0; i < length; ++i)
        FormatCallbackPutChar(output, text[i]);
    return output.count;
}

void AppendCharCallback(void* string, int character)
{
    static_cast<TString*>(string)->AppendChar(static_cast<char>(character));
}

TSection& StringSection()
{
    // Never destroyed, so that objects destroyed at exit may still use it.
    static TSection* section = new TSection("String");
    return *section;
}

TString::TString() = default;

TString::TString(const TString& other)
    : TShareObject(other)
{
}

TString::TString(const char* text)
{
    // Null leaves the string without a block, while "" gets a block of one byte, the NUL; Compare
    // tells the two apart.
    if (text)
        SetData(text, TextLength(text) + 1);
}

TString::TString(const char* data, int32_t length)
{
    if (!data || length < 0 || length > INT32_MAX - 2)
        length = 0;
    NewBlock(length + 1);
    if (length > 0)
        std::memcpy(MutableData(), data, static_cast<size_t>(length));
    MutableData()[length] = '\0';
}

TString::~TString() = default;

TString& TString::operator=(const TString& other)
{
    Assign(other);
    return *this;
}

TString& TString::operator=(const char* text)
{
    if (text)
        SetData(text, TextLength(text) + 1);
    else
        Release();
    return *this;
}

void TString::Clear()
{
    Release();
}

int32_t TString::GetLength() const
{
    TSectionLock lock(Lock());
    TShareBlock* block = Block();
    // Zero bytes that Substring added count too, so this can exceed what strlen gives.
    return block && block->m_used > 0 ? block->m_used - 1 : 0;
}

char TString::GetChar(int32_t index) const
{
    TSectionLock lock(Lock());
    TShareBlock* block = Block();
    if (!block || index < 0 || index >= block->m_used)
        return 0;
    return GetData()[index];
}

const char* TString::FindChar(char character) const
{
    TSectionLock lock(Lock());
    TShareBlock* block = Block();
    if (!block)
        return nullptr;
    return static_cast<const char*>(std::memchr(GetData(), character, static_cast<size_t>(block->m_used)));
}

const char* TString::FindText(const char* text) const
{
    TSectionLock lock(Lock());
    if (!Block() || !text)
        return nullptr;
    return std::strstr(GetData(), text);
}

int TString::Compare(const TShareObject& other) const
{
    TSectionLock otherLock(LockOf(other));
    TSectionLock lock(Lock());
    TShareBlock* block = Block();
    TShareBlock* otherBlock = BlockOf(other);
    if (!block || !otherBlock)
        return block ? -1 : (otherBlock ? 1 : 0);
    // strcmp, bounded by the used sizes in case a block lacks its NUL.
    const auto* a = reinterpret_cast<const unsigned char*>(GetData());
    const auto* b = reinterpret_cast<const unsigned char*>(other.GetData());
    int32_t common = block->m_used < otherBlock->m_used ? block->m_used : otherBlock->m_used;
    for (int32_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        // A NUL reached in both texts makes them equal, whatever follows: "ab" with used size 3
        // equals "ab" with five extra zero bytes and used size 8. The sizes decide only when the
        // common part holds no NUL.
        if (a[i] == 0)
            return 0;
    }
    if (block->m_used == otherBlock->m_used)
        return 0;
    return block->m_used > otherBlock->m_used ? 1 : -1;
}

void TString::SetConcat(const char* dataA, int32_t lengthA, const char* dataB, int32_t lengthB)
{
    TSectionLock lock(Lock());
    if (!dataA || lengthA < 0)
        lengthA = 0;
    if (!dataB || lengthB < 0)
        lengthB = 0;
    // The sum is taken in 64 bits; a result too long for int32_t leaves the string as it was.
    if (static_cast<int64_t>(lengthA) + lengthB + 1 > INT32_MAX)
        return;
    // The parts may lie in the block held so far; it is given up afterwards.
    TShareBlock* old = Block();
    NewBlock(lengthA + lengthB + 1);
    char* data = MutableData();
    if (lengthA > 0)
        std::memcpy(data, dataA, static_cast<size_t>(lengthA));
    if (lengthB > 0)
        std::memcpy(data + lengthA, dataB, static_cast<size_t>(lengthB));
    data[lengthA + lengthB] = '\0';
    ReleaseBlock(old);
}

void TString::AppendData(const char* data, int32_t length)
{
    TSectionLock lock(Lock());
    if (!data || length < 0 || length > INT32_MAX - 2)
        length = 0;
    TShareBlock* block = Block();
    if (!block) {
        // Even length 0 gives a block: the text then holds only the NUL.
        NewBlock(length + 1);
        if (length > 0)
            std::memcpy(MutableData(), data, static_cast<size_t>(length));
        MutableData()[length] = '\0';
        return;
    }
    if (length == 0)
        return;
    int32_t used = block->m_used;
    // A shared block must not change under its other holders, and NewBlock leaves no spare room.
    // With "abc" (used and capacity 4), adding 2 bytes gives 6 > 4, so SetConcat builds a block of
    // 6. Appending in place needs capacity left by an earlier edit, such as RemoveCrLf.
    if (block->m_count.load(std::memory_order_acquire) > 1 || static_cast<int64_t>(used) + length > block->m_capacity) {
        SetConcat(GetData(), used - 1, data, length);
        return;
    }
    char* text = MutableData();
    // Writing starts on the old NUL at used - 1, so a new NUL must follow; memmove allows data to
    // overlap this text.
    std::memmove(text + used - 1, data, static_cast<size_t>(length));
    block->m_used = used + length;
    text[used + length - 1] = '\0';
}

void TString::AppendChar(char character)
{
    const char text[2] = {character, '\0'};
    AppendData(text, 1);
}

void TString::AppendAndEnd(const char* data, int32_t length)
{
    if (data && length > 0)
        AppendData(data, length);
}

void TString::AppendText(const char* text)
{
    AppendAndEnd(text, TextLength(text));
}

TString& TString::operator+=(const char* text)
{
    // Goes to AppendData directly, so adding "" or null to a string without a block gives it an
    // empty text; AppendText would leave it without one.
    AppendData(text, TextLength(text));
    return *this;
}

TString& TString::operator+=(char character)
{
    AppendChar(character);
    return *this;
}

TString& TString::operator+=(const TString& other)
{
    TSectionLock otherLock(LockOf(other));
    AppendData(other.GetData(), other.GetLength());
    return *this;
}

void TString::Substring(TString& destination, int32_t length, int32_t offset, int32_t extra) const
{
    TSectionLock lock(Lock());
    TSectionLock destinationLock(LockOf(destination));
    int32_t textLength = GetLength();
    // Out-of-range requests are clipped, offset first: from "hello", offset 3 and length 10 become
    // 3 and 2, and with extra 4 the new block uses 2 + 4 + 1 = 7 bytes.
    offset = offset < 0 ? 0 : (offset > textLength ? textLength : offset);
    length = length < 0 ? 0 : (length > textLength - offset ? textLength - offset : length);
    if (extra < 0 || static_cast<int64_t>(length) + extra + 1 > INT32_MAX)
        extra = 0;
    // The destination may be this string: its old block lives until copied.
    const char* source = GetData() + offset;
    TShareBlock* old = BlockOf(destination);
    destination.NewBlock(length + extra + 1);
    char* data = destination.MutableData();
    std::memcpy(data, source, static_cast<size_t>(length));
    std::memset(data + length, 0, static_cast<size_t>(extra) + 1);
    destination.ReleaseBlock(old);
}

void TString::ChangeCase(bool upper)
{
    TSectionLock lock(Lock());
    int32_t length = GetLength();
    if (length == 0)
        return;
    // Must come before the data pointer is taken, because copying a shared block moves the text.
    MakeUnique();
    char* text = MutableData();
    for (int32_t i = 0; i < length && text[i] != '\0'; ++i)
        text[i] = upper ? ToUpperChar(text[i]) : ToLowerChar(text[i]);
}

void TString::Upper()
{
    ChangeCase(true);
}

void TString::Lower()
{
    ChangeCase(false);
}

void TString::RemoveCrLf()
{
    TSectionLock lock(Lock());
    int32_t length = GetLength();
    if (length == 0 || !IsLineEnd(GetData()[length - 1]))
        return;
    MakeUnique();
    char* text = MutableData();
    while (length > 0 && IsLineEnd(text[length - 1])) {
        text[--length] = '\0';
        // The used size shrinks with the text: "ab\r\n" goes from 5 used bytes to 3, while the
        // capacity stays for later appends.
        --Block()->m_used;
    }
    if (length == 0)
        Release();
}

void TString::Replace(const char* oldText, const char* newText)
{
    TSectionLock lock(Lock());
    if (!Block() || !oldText || *oldText == '\0')
        return;
    // Own copies, as either text may point into this string.
    const std::string from(oldText);
    const std::string to(newText ? newText : "");
    const char* found = std::strstr(GetData(), from.c_str());
    while (found) {
        // The place is kept as an offset, since ReplaceAt may move the text to another block.
        int32_t offset = static_cast<int32_t>(found - GetData());
        ReplaceAt(MutableData() + offset, from.c_str(), to.c_str());
        // Searching on behind the inserted text keeps a replacement that contains oldText from
        // matching itself: "a" by "aa" in "ba" gives "baa" and ends.
        found = std::strstr(GetData() + offset + static_cast<int32_t>(to.size()), from.c_str());
    }
}

void TString::ReplaceAt(char* position, const char* oldText, const char* newText)
{
    TSectionLock lock(Lock());
    if (!Block() || !position || !oldText || !newText)
        return;
    int32_t length = GetLength();
    // Taken before MakeUnique, after which position may still point into the old block.
    int64_t offset = position - GetData();
    int32_t oldLength = TextLength(oldText);
    if (offset < 0 || offset + oldLength > length)
        return;
    // newText may lie in this string's block, whose bytes are about to move.
    const std::string replacement(newText);
    int32_t newLength = static_cast<int32_t>(replacement.size());
    int32_t difference = newLength - oldLength;
    if (static_cast<int64_t>(Block()->m_used) + difference + 16 > INT32_MAX)
        return;
    MakeUnique();
    if (Block()->m_used + difference > Block()->m_capacity) {
        TShareBlock* old = Block();
        const char* oldData = GetData();
        int32_t oldUsed = old->m_used;
        // NewBlock sets used and capacity alike, so the used size is set back below, which turns
        // the 16 extra bytes into spare capacity. Later small replacements can then grow in place.
        NewBlock(oldUsed + difference + 16);
        std::memcpy(MutableData(), oldData, static_cast<size_t>(oldUsed));
        Block()->m_used = oldUsed;
        ReleaseBlock(old);
    }
    char* at = MutableData() + offset;
    int32_t tail = Block()->m_used - static_cast<int32_t>(offset) - oldLength; // up to and with the NUL
    // The tail must move before the new text is written, which could otherwise overwrite it.
    // Replacing "one" by "three" in "one two": used 8, tail 8 - 0 - 3 = 5 bytes, moved from index
    // 3 to 5, and the used size becomes 10.
    std::memmove(at + newLength, at + oldLength, static_cast<size_t>(tail));
    std::memcpy(at, replacement.data(), static_cast<size_t>(newLength));
    Block()->m_used += difference;
}

int TString::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VPrintf(format, args);
    va_end(args);
    return result;
}

int TString::VPrintf(const char* format, va_list args)
{
    TSectionLock lock(Lock());
    if (!format) {
        Release();
        return -1;
    }
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Failing, oversized and empty output all end without a block; the return value is -1 for the
    // first two and 0 for empty output.
    if (length <= 0 || length >= INT32_MAX) {
        Release();
        return length < 0 || length >= INT32_MAX ? -1 : 0;
    }
    // The arguments may point into the old text: it goes only afterwards.
    TShareBlock* old = Block();
    NewBlock(length + 1);
    va_copy(copy, args);
    std::vsnprintf(MutableData(), static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
    ReleaseBlock(old);
    return length;
}

char TString::ToUpperChar(char character) const
{
    // Only ASCII letters change, independent of the locale; ChangeCase calls this virtually, so a
    // derived class can widen the mapping.
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

char TString::ToLowerChar(char character) const
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

TString operator+(const TString& a, const TString& b)
{
    // Copies hold the operands' blocks, which a writer would never change.
    const TString first(a);
    const TString second(b);
    TString result;
    // Two operands without text still give a result with a block, holding just the NUL.
    result.SetConcat(first.GetData(), first.GetLength(), second.GetData(), second.GetLength());
    return result;
}

TString operator+(const TString& a, const char* b)
{
    const TString first(a);
    TString result;
    result.SetConcat(first.GetData(), first.GetLength(), b, TextLength(b));
    return result;
}

TString operator+(const char* a, const TString& b)
{
    const TString second(b);
    TString result;
    result.SetConcat(a, TextLength(a), second.GetData(), second.GetLength());
    return result;
}
