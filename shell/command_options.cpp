/*
 * Picks the switches out of a command's text and turns the rest into arguments. ScanOption decodes
 * one token and passes its name, sign and value to OnOption. ScanLeadingOptions serves commands
 * that want the remaining text as it stands and stops at the first ordinary word, while
 * ParseArguments builds the whole argument list and then takes accepted switches out of it
 * wherever they stand.
 */
#include "shell/command.h"

#include "shell/lexical.h"

#include <cctype>
#include <cstring>

// Cuts the token in place, so it must be writable, and the name and value handed to OnOption point
// into it. "/x-:5" becomes name "x", letter 'X', sign -1 and value "5".
int TCommand::ScanOption(int flags, char* option)
{
    if (!IsSwitchChar(option[0]))
        return -1;
    char* name = option + 1;
    if (!*name)
        return kOptionAccepted; // "/" alone
    int sign = 0;
    if (*name == '-' || *name == '+') {
        sign = *name == '-' ? -1 : 1;
        ++name;
    }
    int first = std::toupper(static_cast<unsigned char>(*name));
    // A sign with no name after it, as in "/-", makes `first` 0, which the range test rejects.
    if (first < ' ' || first > '~' || std::strchr("-+=:", first)) {
        ReportInvalidSwitch(option + 1);
        return kOptionError;
    }
    if (first == '?') {
        Write(m_helpText.GetData());
        return kOptionHelp;
    }
    char* end = name + std::strcspn(name, "=:");
    char* value = *end ? end + 1 : nullptr;
    char* cut = end;
    // A sign behind the name overrides one before it, so "/-x+" ends with sign 1.
    if (end - 1 > name && (end[-1] == '-' || end[-1] == '+')) {
        sign = end[-1] == '-' ? -1 : 1;
        cut = end - 1;
    }
    *cut = 0;
    // Taken after the cut, so a one-character name still has its letter when a sign or value
    // followed it.
    int letter = name[1] == 0 ? first : 0;
    return OnOption(name, letter, sign, value, flags);
}

int TCommand::ScanLeadingOptions(char** text, int flags)
{
    static char empty[1] = {0};
    char* p = *text ? *text : empty;
    int result = 0;
    for (;;) {
        p = const_cast<char*>(SkipSeparators(p));
        if (!*p)
            break;
        const char* end = FindTokenEnd(p);
        char* token = CopyUnquoted(p, end);
        bool option = IsSwitchChar(token[0]);
        if (option)
            result = ScanOption(flags, token);
        // The option's name and value die with this copy, so OnOption must not keep pointers to
        // them.
        delete[] token;
        // `option` is tested first because `result` may still hold the value of an earlier switch.
        // When the loop breaks here, p stays at the start of the word or switch that ended it.
        if (!option || (result != kOptionAccepted && result != kOptionKeep))
            break;
        p = const_cast<char*>(end);
    }
    *text = p;
    return result;
}

void TCommand::AppendArgument(const char* text)
{
    TArgument* node = new TArgument(text);
    if (!m_firstArgument) {
        m_firstArgument = node;
        return;
    }
    TArgument* last = m_firstArgument;
    while (last->GetNext())
        last = last->GetNext();
    last->SetNext(node);
}

int TCommand::ParseArguments(const char* text, int flags)
{
    if (text) {
        for (const char* p = SkipSeparators(text); *p; p = SkipSeparators(p)) {
            const char* end = FindTokenEnd(p);
            // Without this step an empty token would leave p where it is and the loop would not
            // end.
            if (end == p)
                ++end; // a character that neither starts nor ends a token
            char* token = CopyUnquoted(p, end);
            AppendArgument(token);
            delete[] token;
            p = end;
        }
    }
    m_argumentCount = 0;
    m_optionCount = 0;
    TArgument* previous = nullptr;
    TArgument* node = m_firstArgument;
    while (node) {
        // Read now, because an accepted switch is deleted below.
        TArgument* next = node->GetNext();
        if (!IsSwitchChar(node->GetText()[0])) {
            ++m_argumentCount;
            previous = node;
        } else {
            int result = ScanOption(flags, node->GetText());
            if (result == kOptionAccepted) {
                if (previous)
                    previous->SetNext(next);
                else
                    m_firstArgument = next;
                delete node;
                ++m_optionCount;
            } else if (result == kOptionKeep) {
                // A kept switch stays in the list and counts as an argument, not as an option.
                node->SyncValue();
                ++m_argumentCount;
                previous = node;
            } else {
                // Stopping here leaves the list partly pruned and the counts covering only the
                // nodes before this one.
                return 0;
            }
        }
        node = next;
    }
    return 1;
}
