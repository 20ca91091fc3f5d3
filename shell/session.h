#pragma once
#include <cstdint>

#include "lib/string.h"
#include "shell/standard_streams.h"

class TArgument;
class TDateTime;
class TKeyboardDevice;
class TStringList;

// A shell session: the first one (made by main) and the nested ones that
// run a batch file, one line, or another interactive loop. All sessions
// share the command registry, the history and the keyboard.
class TSession : public TStandardStreams {
public:
    // The first session: makes the history and the keyboard (when no session
    // lives yet), writes the banner and lists the commands of the registry.
    TSession();
    // A nested session: the parent's input, echo on, no batch name or
    // parameters, and EXIT leaves its loop.
    TSession(const TSession& parent);
    ~TSession();
    TSession& operator=(const TSession&) = delete;

    // COMSPEC set-up with the start-up batch file, then the interactive loop
    // until EXIT (or the end of the input) ends it.
    void Run();

    void EchoOn() { m_echo = 1; }
    void EchoOff() { m_echo = 0; }
    int IsEchoOn() const { return m_echo; }

    void ShowBanner();
    static TString& FormatTime(TString& target, const TDateTime& time);
    static TString& FormatDate(TString& target, const TDateTime& time);
    // The same texts in `text`; each returns `text`.
    static const char* FormatTime(char (&text)[kFormattedSize], const TDateTime& time);
    static const char* FormatDate(char (&text)[kFormattedSize], const TDateTime& time);

    // The next line into `buffer` (at most size - 1 characters, no line end):
    // 1 for a line, 0 when it was abandoned (Esc), -1 when the input (console
    // or batch file) has ended before anything was read.
    int ReadLine(char* buffer, int size);
    // The console part of ReadLine: the line editor on the keyboard.
    int EditLine(char* buffer, int size);
    void ShowPrompt();
    // Runs the batch file in this (nested) session: 0 at its end or at EXIT,
    // 1 when it cannot be opened or a read ends early.
    int RunBatch(const char* fileName, TArgument* parameters);
    TString& ExpandBatchParams(TString& target, const char* line);
    const char* GetBatchParam(int n) const;
    void ExecuteLine(const char* text);

    int GetInputHandle() const { return m_inputHandle; }
    const TString& GetBatchName() const { return m_batchName; }
    TArgument* GetBatchParams() const { return m_batchParams; }

    // Sessions (batch files calling batch files, CALL, COMMAND) nest at most
    // this deep, so that a batch file calling itself or a long run of
    // COMMAND lines ends instead of exhausting the stack and the descriptors.
    static constexpr int kMaxSessions = 64;
    // True for a nested session that would go past kMaxSessions.
    static bool IsNestedTooDeeply() { return Count > kMaxSessions; }

    // A line read from the console or a batch file holds at most
    // kLineSize - 1 characters.
    static constexpr int kLineSize = 256;

    static int Count;
    static TStringList* History;
    static TKeyboardDevice* Keyboard;

private:
    // Runs one line; false when it was an EXIT line that ends the loop.
    bool RunLine(const char* line);

    int m_leaveOnExit = 0;
    int m_inputHandle = 0;
    TString m_batchName;
    TArgument* m_batchParams = nullptr; // borrowed from the command that started the session
    int m_echo = 1;
};
