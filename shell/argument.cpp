/*
 * Keeps m_text pointing into m_value's characters, so replacing m_value means fetching the pointer
 * again.
 */
#include "shell/argument.h"

TArgument::TArgument(const char* text) : m_value(text)
{
    m_value.MakeUnique();
    m_text = const_cast<char*>(m_value.GetData());
}

TArgument::~TArgument() = default;

void TArgument::SyncValue()
{
    m_value = TString(m_text);
    m_value.MakeUnique();
    m_text = const_cast<char*>(m_value.GetData());
}
