/*
 * Builds text objects from a description's word and turns their data back into a line of text, a
 * keyword followed by the text up to its first NUL.
 */
#include "shell/system/vorn_text_objects.h"

#include <cstring>

#include "shell/system/vorn_build.h"

TVornTextObject::TVornTextObject(uint16_t type, const TVornSource& source)
    : TVornObject(type, source)
{
    if (source.IsDescription())
        AppendText(m_data, source.m_word);
}

TString TVornTextObject::GetText() const
{
    if (m_data.empty())
        return TString("");
    // The search is bounded because data from a file may lack the terminator; all of it is text
    // then.
    const void* end = std::memchr(m_data.data(), 0, m_data.size());
    size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - m_data.data()) : m_data.size();
    return TString(reinterpret_cast<const char*>(m_data.data()), static_cast<int32_t>(length));
}

TString& TVornTextObject::DescribeText(TString& target, const char* label) const
{
    target = label;
    target += GetText();
    return target;
}

bool TVornSetObject::MatchesVariable(const char* name) const
{
    TString text = GetText();
    const char* equals = text.FindChar('=');
    size_t length = std::strlen(name);
    // The length test comes first and keeps memcmp within the text. For the name "PATH", "PATH=x"
    // matches with "=" at 4, while "PATHS=x" fails with 5.
    return equals && static_cast<size_t>(equals - text.GetData()) == length &&
           std::memcmp(text.GetData(), name, length) == 0;
}

template <> TString& TVornCommandObject::Describe(TString& target) const
{
    return DescribeText(target, "Run ");
}

// The specialization names the template itself, because TVornSetObject is a class derived from it
// and not an alias.
template <> TString& TVornObjectOf<TVornTextObject, 8>::Describe(TString& target) const
{
    return DescribeText(target, "Set ");
}

template <> TString& TVornPathObject::Describe(TString& target) const
{
    return DescribeText(target, "Path ");
}
