#pragma once
#include <cstdint>
#include <initializer_list>

#include "lib/string.h"
#include "shell/argument.h"
#include "shell/lang_string.h"
#include "shell/parser.h"
#include "shell/resources/messages.h"
#include "shell/standard_streams.h"

class TSession;

// Results of OnOption and ScanOption.
enum TOptionResult : int {
    kOptionAccepted = 0, // consumed
    kOptionError = 1,
    kOptionKeep = 8,     // keep the token as a plain argument
    kOptionHelp = 13,    // the help text was written
};

// The base of every built-in command: one object per use, made by its
// factory for a session and the text after the command name, run once by
// the command line and deleted with it.
class TCommand : public TParser, public TStandardStreams {
public:
    TCommand(TSession* session, const char* arguments);
    // A command whose "/?" writes message `help`.
    TCommand(TSession* session, const char* arguments, TMessage help);
    ~TCommand() override;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    // 1 for EXIT only.
    virtual int IsExit();
    // Does the command's work on a private copy of the argument text, which
    // it may cut and change. 0 success, 1 failure, or the command's own codes.
    virtual int Execute(char* text) = 0;
    // One option: `name` as written (its own case, cut at "=", ":" or a
    // trailing sign), `letter` its upper-cased character when it is one
    // character long (else 0), `sign` -1, 0 or +1, `value` the text after
    // "=" or ":" (null without). The base reports an invalid switch and
    // accepts it.
    virtual int OnOption(const char* name, int letter, int sign, const char* value, int flags);

    // Execute on a heap copy of the argument text.
    int Run();
    // A nested interactive session, one line, or a batch file with this
    // command's arguments as parameters, in a session made from this one.
    int RunShell();
    int RunLine(const char* text);
    int RunBatch(const char* fileName);

    // The value in four blank-separated fields of thousands, 14 characters
    // for every non-negative value below 10^11 ("    1 234 567").
    void WriteGroupedNumber(int64_t value);
    // The same text in `text`; returns `text`.
    static const char* FormatGroupedNumber(char (&text)[kFormattedSize], int64_t value);
    // Message `none` for 0, the message after it for 1, else the second
    // message after it formatted with the count.
    void WriteCountMessage(TMessage none, int count);

    void ReportInvalidSwitch(const char* option);
    void ReportSyntaxError(const char* text);
    // A flag option: no value allowed; sign +1 sets, -1 clears, 0 toggles.
    int SetFlagOption(const char* name, int sign, const char* value, int* flag);
    // The OnOption of a command whose options are all flags: the flag of
    // `letter` goes through SetFlagOption, any other option is an invalid
    // switch and an error.
    struct TFlag {
        int letter;
        int* flag;
    };
    int SetFlagOptions(const char* name, int letter, int sign, const char* value, std::initializer_list<TFlag> flags);

    // One token: -1 when it is no option, else an option result.
    int ScanOption(int flags, char* option);
    // The options in front of the other arguments; `*text` is left at the
    // token where the scan stopped. The last ScanOption result, 0 for none.
    int ScanLeadingOptions(char** text, int flags);
    // Splits the text into the argument list and consumes every option in
    // it. 1 when all went well, 0 after an option error or help.
    int ParseArguments(const char* text, int flags);

    TSession* GetSession() const { return m_session; }
    const TString& GetArgumentText() const { return m_arguments; }
    TArgument* GetFirstArgument() const { return m_firstArgument; }
    int GetArgumentCount() const { return m_argumentCount; }
    int GetOptionCount() const { return m_optionCount; }
    TCommand* GetNextCommand() const { return m_next; }
    void SetNextCommand(TCommand* next) { m_next = next; }

    void SetInputFile(const TString& name) { m_inputFile = name; }
    void SetOutputFile(const TString& name) { m_outputFile = name; }
    void SetAppendFile(const TString& name) { m_appendFile = name; }
    void SetExtraFile(const TString& name) { m_extraFile = name; }
    const char* GetInputFile() const { return m_inputFile.GetData(); }
    const char* GetOutputFile() const { return m_outputFile.GetData(); }
    const char* GetAppendFile() const { return m_appendFile.GetData(); }
    const char* GetExtraFile() const { return m_extraFile.GetData(); }

protected:
    TSession* m_session;
    TString m_arguments;    // the text after the command name
    TLangString m_helpText; // written by "/?"

private:
    void AppendArgument(const char* text);

    TCommand* m_next = nullptr;
    TArgument* m_firstArgument = nullptr;
    int m_argumentCount = 0;
    int m_optionCount = 0;
    TString m_inputFile;
    TString m_outputFile;
    TString m_appendFile;
    TString m_extraFile;
};
