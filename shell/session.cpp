/*
 * Runs the shell's read-and-run loop and manages what sessions share. Run shows the prompt, reads
 * a line and passes it to RunLine, which hands it to a TCommandLine and executes it unless it is
 * EXIT. Count holds the number of living sessions: the first creates History and Keyboard, and the
 * destructor that brings it to 0 deletes them. The registry must exist before the first session is
 * constructed, since the banner looks up "?" there.
 */
#include "shell/session.h"

#include "kernel/console_break.h"
#include "kernel/runtime_io.h"
#include "kernel/time.h"
#include "lib/date_time.h"
#include "lib/environment.h"
#include "lib/keyboard_device.h"
#include "lib/path_name.h"
#include "lib/string_list.h"
#include "shell/command.h"
#include "shell/command_factory.h"
#include "shell/command_line.h"
#include "shell/decimal_text.h"

#include <cstdio>
#include <memory>

int TSession::Count = 0;
TStringList* TSession::History = nullptr;
TKeyboardDevice* TSession::Keyboard = nullptr;

TSession::TSession()
{
    // EXIT at the first prompt ends the shell.
    m_leaveOnExit = 1;
    if (Count == 0) {
        History = new TStringList;
        Keyboard = new TKeyboardDevice;
    }
    ++Count;
    ShowBanner();
}

TSession::TSession(const TSession& parent) : m_leaveOnExit(1), m_inputHandle(parent.m_inputHandle)
{
    ++Count;
}

TSession::~TSession()
{
    if (--Count == 0) {
        delete History;
        History = nullptr;
        delete Keyboard;
        Keyboard = nullptr;
    }
}

void TSession::ShowBanner()
{
    uint16_t major = 0, minor = 0, release = 0;
    GetOsVersion(major, minor, release);
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d.%d", major, minor, release);
    Write("Tembra for VORN ");
    Write(version);
    Write("\r\n");
    Write("Use @ before external command to detach\r\n\r\n");
    if (TCommandFactory* factory = TCommandFactory::Find("?")) {
        std::unique_ptr<TCommand> list(factory->Create(this, ""));
        list->Run();
    }
    Write("\r\n");
}

// 9:05:03 and 7 ms give "09.05.03,007"; each WriteDecimal returns the place after its digits,
// where the separator goes.
const char* TSession::FormatTime(char (&text)[kFormattedSize], const TDateTime& time)
{
    // "%02d.%02d.%02d,%03d"
    char* at = WriteDecimal(text, time.GetHour(), 2, '0');
    *at++ = '.';
    at = WriteDecimal(at, time.GetMinute(), 2, '0');
    *at++ = '.';
    at = WriteDecimal(at, time.GetSecond(), 2, '0');
    *at++ = ',';
    *WriteDecimal(at, time.GetMilliSecond(), 3, '0') = '\0';
    return text;
}

const char* TSession::FormatDate(char (&text)[kFormattedSize], const TDateTime& time)
{
    // "%04d-%02d-%02d"
    char* at = WriteDecimal(text, time.GetYear(), 4, '0');
    *at++ = '-';
    at = WriteDecimal(at, time.GetMonth(), 2, '0');
    *at++ = '-';
    *WriteDecimal(at, time.GetDay(), 2, '0') = '\0';
    return text;
}

TString& TSession::FormatTime(TString& target, const TDateTime& time)
{
    char text[kFormattedSize];
    // The char array picks the overload that fills it, so this is no recursion.
    target = FormatTime(text, time);
    return target;
}

TString& TSession::FormatDate(TString& target, const TDateTime& time)
{
    char text[kFormattedSize];
    target = FormatDate(text, time);
    return target;
}

void TSession::Run()
{
    char line[kLineSize];
    if (TEnvironment* environment = TEnvironment::OpenProcessEnv()) {
        // Only the presence of COMSPEC matters here; line is just room for the value. A shell that
        // finds it already set skips the start-up batch file.
        if (!environment->Find("COMSPEC", line, sizeof line)) {
            TPathName comspec;
            comspec += "command.exe";
            environment->SetVariable("COMSPEC", comspec.GetData());
            // A session of its own, because RunBatch overwrites the batch name, the parameters and
            // the input handle.
            TSession* startup = new TSession(*this);
            if (startup->RunBatch("autoexec.bat", nullptr) != 0)
                startup->RunBatch("autoexec.cmd", nullptr);
            delete startup;
        }
        delete environment;
    }
    for (;;) {
        if (m_echo)
            ShowPrompt();
        int got = ReadLine(line, sizeof line);
        if (got < 0)
            break;
        // A result of 0 (Esc) runs nothing and goes round to the next prompt.
        if (got > 0 && !RunLine(line))
            break;
    }
    FlushRuntimeOutput();
}

bool TSession::RunLine(const char* line)
{
    TCommandLine commandLine(this, line);
    // Both constructors set m_leaveOnExit to 1, so EXIT gives false here and ends the loop in Run.
    if (commandLine.IsExit())
        return m_leaveOnExit == 0;
    // A Ctrl-C from before the line was typed stops nothing of it.
    ClearConsoleBreak();
    commandLine.Execute();
    return true;
}
