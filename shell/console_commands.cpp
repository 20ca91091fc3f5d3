#include "shell/console_commands.h"

#include "kernel/console.h"
#include "kernel/keyboard.h"
#include "kernel/time.h"
#include "shell/lexical.h"
#include "shell/session.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The number at the start of `text` (after blanks; what follows it does not
// matter) when it lies between 0 and INT32_MAX; false for no number, a sign
// or a number too large.
bool ReadMilliseconds(const char* text, uint32_t& value)
{
    const char* p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    uint64_t number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        if (number > INT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

bool EqualsIgnoringCase(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word)
        if (std::toupper(static_cast<unsigned char>(*text)) != *word)
            return false;
    return *text == 0 && *word == 0;
}

} // namespace

int TEchoCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    if (!*text) {
        WriteMessage(kEchoState, m_session->IsEchoOn() ? "ON" : "OFF");
    } else if (EqualsIgnoringCase(text, "ON")) {
        m_session->EchoOn();
    } else if (EqualsIgnoringCase(text, "OFF")) {
        m_session->EchoOff();
    } else {
        Write(text);
        Write("\r\n");
    }
    return 0;
}

int TClsCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    ClearConsole();
    SetConsoleCursor(0, 0);
    return 0;
}

int TPauseCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    if (*text) {
        WriteError(text);
        WriteError("\r\n");
    } else {
        WriteErrorMessage(kPressAnyKey);
    }
    uint16_t key = 0;
    WaitForKey(key); // at the end of the input no key comes: go on
    Write("\r\n");
    return 0;
}

int TWaitCommand::Execute(char* text)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    uint32_t milliseconds = 0;
    if (!ReadMilliseconds(text, milliseconds)) {
        ReportSyntaxError(text);
        return 1;
    }
    SleepMilliseconds(milliseconds);
    return 0;
}

int TRemCommand::Execute(char* text)
{
    return ScanLeadingOptions(&text, 0) != 0 ? 1 : 0;
}
