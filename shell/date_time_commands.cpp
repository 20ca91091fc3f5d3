/*
 * Shows the date or time and sets the system clock from the command's text or from typed answers.
 * Both commands run through Converse, which hands each candidate text to SetFromText until one is
 * accepted. SetDate and SetTime depend on ParseNumbers having just filled m_numbers and m_count.
 * Each replaces its own half of m_dateTime, carries the other half over and then sets the clock
 * from the whole.
 */
#include "shell/date_time_commands.h"

#include "kernel/time.h"
#include "shell/answer_line.h"
#include "shell/lexical.h"
#include "shell/session.h"

#include <cctype>

namespace {

// An answer is read up to this many bytes.
constexpr int kAnswerSize = 40;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsPunctuation(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // The range test keeps bytes from 128 up from counting as punctuation, whatever the locale.
    return u < 128 && std::ispunct(u);
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

int TTimeDateCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'T', &m_noPrompt}, {'D', &m_noPrompt}});
}

int TTimeDateCommand::ResetOptions()
{
    m_noPrompt = 0;
    return 1;
}

// "2024-03-05" gives 2024, 3 and 5 with nothing left over; "12:30 pm" gives 12 and 30 and returns
// "pm", since a blank is no separator.
const char* TTimeDateCommand::ParseNumbers(const char* text)
{
    m_count = 0;
    m_numbers[0] = m_numbers[1] = m_numbers[2] = m_numbers[3] = 0;
    const char* p = SkipBlanks(text);
    while (IsDigit(*p)) {
        int value = *p++ - '0';
        for (; IsDigit(*p); ++p) {
            // Tested before the next digit is added, so 99999 passes, a sixth significant digit
            // fails and the int cannot overflow.
            if (value > 9999)
                return nullptr;
            value = value * 10 + (*p - '0');
        }
        m_numbers[m_count++] = value;
        // Leaving at four numbers keeps the next store inside m_numbers.
        if (m_count >= 4 || !IsPunctuation(*p))
            break;
        ++p;
    }
    return SkipBlanks(p);
}

int TTimeDateCommand::Converse(char* text, TMessage shownMessage, TMessage rejectedMessage)
{
    if (ScanLeadingOptions(&text, 0) != 0)
        return 1;
    const char* answer = text;
    char typed[kAnswerSize + 1];
    if (!*text) {
        WriteMessage(shownMessage, CurrentText().GetData());
        answer = nullptr;
    }
    for (;;) {
        if (!answer) {
            // With the flag set the dialogue ends wherever it would ask, also after a rejected
            // command text, and the result is 0.
            if (m_noPrompt)
                return 0;
            WriteQuestion();
            if (ReadAnswerLine(*this, typed, sizeof typed) == 0)
                return 3;
            answer = typed;
        }
        if (SetFromText(answer))
            return 0;
        WriteMessage(rejectedMessage);
        answer = nullptr;
    }
}

int TDateCommand::Execute(char* text)
{
    return Converse(text, kCurrentDate, kInvalidDate);
}

void TDateCommand::WriteQuestion()
{
    WriteMessage(kDateQuestion, "-", "-");
}

TString TDateCommand::CurrentText() const
{
    TString text;
    return TSession::FormatDate(text, m_dateTime);
}

int TDateCommand::SetDate(const char* text)
{
    const char* rest = ParseNumbers(text);
    if (!rest || *rest)
        return 0;
    // An answer without numbers is accepted and leaves the clock alone.
    if (m_count == 0)
        return 1;
    if (m_count > 3)
        return 0; // four numbers mean nothing as a date
    // The numbers are read from the right: "15" is a day, "3-15" a month and day, and missing
    // parts come from m_dateTime.
    int year = m_count == 3 ? m_numbers[0] : m_dateTime.GetYear();
    int month = m_count >= 2 ? m_numbers[m_count - 2] : m_dateTime.GetMonth();
    int day = m_numbers[m_count - 1];
    // Short years are completed: 24 becomes 2024, 99 becomes 1999 and 124 becomes 2024.
    if (year < 80)
        year += 2000;
    else if (year < 200)
        year += 1900;
    // A day or month that the calendar does not have would set a wrong clock.
    if (!CheckDate(static_cast<uint32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day)))
        return 0;
    m_dateTime = TDateTime(year, month, day, m_dateTime.GetHour(), m_dateTime.GetMinute(), m_dateTime.GetSecond(),
                           m_dateTime.GetMilliSecond(), m_dateTime.GetMicroSecond());
    m_dateTime.SetSystemTime();
    return 1;
}

int TTimeCommand::Execute(char* text)
{
    return Converse(text, kCurrentTime, kInvalidTime);
}

void TTimeCommand::WriteQuestion()
{
    WriteMessage(kTimeQuestion);
}

TString TTimeCommand::CurrentText() const
{
    TString text;
    return TSession::FormatTime(text, m_dateTime);
}

int TTimeCommand::SetTime(const char* text)
{
    const char* rest = ParseNumbers(text);
    if (!rest)
        return 0;
    int half = 0; // +1 afternoon, -1 morning
    char letter = Upper(*rest);
    // "pm" and "p.m." are consumed in either case; a lone letter stays in `rest` and fails the
    // test for leftover text.
    if (letter == 'A' || letter == 'P') {
        if (Upper(rest[1]) == 'M') {
            half = letter == 'P' ? 1 : -1;
            rest += 2;
        } else if (rest[1] == '.' && Upper(rest[2]) == 'M' && rest[3] == '.') {
            half = letter == 'P' ? 1 : -1;
            rest += 4;
        }
    }
    if (*SkipBlanks(rest))
        return 0;
    if (m_count < 2)
        return 1;
    int hour = m_numbers[0];
    int minute = m_numbers[1];
    int second = m_numbers[2];
    int hundredths = m_numbers[3];
    // 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13; 13 pm becomes 25 and fails the range
    // test.
    if (half > 0 && hour != 12)
        hour += 12;
    else if (half < 0 && hour == 12)
        hour = 0;
    if (hour > 23 || minute > 59 || second > 59 || hundredths > 99)
        return 0;
    // Hundredths are stored as milliseconds, so 25 becomes 250. Seconds and hundredths that were
    // not given are 0 because ParseNumbers clears the array.
    m_dateTime = TDateTime(m_dateTime.GetYear(), m_dateTime.GetMonth(), m_dateTime.GetDay(), hour, minute, second,
                           hundredths * 10, 0);
    m_dateTime.SetSystemTime();
    return 1;
}
