#pragma once
#include "lib/date_time.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// DATE and TIME: show the calendar's date or time and set it from the
// command's text or from an answer typed at their question.
class TTimeDateCommand : public TCommand {
public:
    using TCommand::TCommand;
    // T and D both set the no-prompt flag.
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
    virtual int ResetOptions();
    // Reads up to four numbers separated by single punctuation characters;
    // the text after them (blanks skipped), or null for a number of more
    // than five digits.
    const char* ParseNumbers(const char* text);

protected:
    // The common dialogue: show the current value when there is no text,
    // then ask until an answer is accepted. 3 at the end of the input.
    int Converse(char* text, TMessage shownMessage, TMessage rejectedMessage);
    // Writes the question that asks for a new value.
    virtual void WriteQuestion() = 0;
    // One parse-and-set step: 1 accepted, 0 rejected.
    virtual int SetFromText(const char* text) = 0;
    // The value shown by the display message.
    virtual TString CurrentText() const = 0;

    int m_count = 0;
    int m_numbers[4] = {0, 0, 0, 0};
    TDateTime m_dateTime; // the moment the command was made, then the value set
    int m_noPrompt = 0;
};

class TDateCommand : public TTimeDateCommand {
public:
    TDateCommand(TSession* session, const char* text) : TTimeDateCommand(session, text, kDateHelp) {}
    int Execute(char* text) override;
    // Day; month and day; or year, month and day. A date that the calendar
    // does not have is rejected.
    int SetDate(const char* text);

protected:
    int SetFromText(const char* text) override { return SetDate(text); }
    void WriteQuestion() override;
    TString CurrentText() const override;
};

class TTimeCommand : public TTimeDateCommand {
public:
    TTimeCommand(TSession* session, const char* text) : TTimeDateCommand(session, text, kTimeHelp) {}
    int Execute(char* text) override;
    // Hour and minute, optionally second and hundredths, and A/P (AM, PM).
    int SetTime(const char* text);

protected:
    int SetFromText(const char* text) override { return SetTime(text); }
    void WriteQuestion() override;
    TString CurrentText() const override;
};

using TDateFactory = TBuiltInFactory<TDateCommand, "DATE">;
using TTimeFactory = TBuiltInFactory<TTimeCommand, "TIME">;
