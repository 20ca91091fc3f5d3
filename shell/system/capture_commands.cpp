/*
 * Switches the capture of three buses on and off through one shared command. Each small command
 * class only picks its bus record, which holds the start and stop calls, the messages, the log
 * name and the open file. The records outlive the commands, so one command can start a capture and
 * a later one can stop it.
 */
#include "shell/system/capture_commands.h"

#include "kernel/capture.h"
#include "kernel/files.h"

#include <cstring>

// The process-wide state of one bus's capture, shared by every session.
struct TCaptureBus {
    TMessage help;
    bool (*start)(uint16_t file);
    bool (*stop)();
    TMessage on, off;
    TString logName;     // the default until a file name is given
    uint16_t logFile = 0; // open while the capture runs
};

namespace {

TCaptureBus& CanBus()
{
    // Built on first use and kept until the process ends, so a log name given once also serves a
    // later "on".
    static TCaptureBus bus{kCanHelp, StartCanCapture, StopCanCapture, kCanOn, kCanOff, "z:\\can.raw"};
    return bus;
}

TCaptureBus& NetBus()
{
    static TCaptureBus bus{kCaptureHelp, StartNetCapture, StopNetCapture, kCaptureOn, kCaptureOff, "z:\\net.cap"};
    return bus;
}

TCaptureBus& LonBus()
{
    static TCaptureBus bus{kLonHelp, StartLonCapture, StopLonCapture, kLonOn, kLonOff, "z:\\lon.raw"};
    return bus;
}

// Stops a running capture and closes its file.
void StopCapture(TCaptureBus& bus)
{
    // The capture is stopped before its file is closed, so that it does not go on with a closed
    // handle.
    bus.stop();
    if (bus.logFile != 0) {
        CloseFile(bus.logFile);
        bus.logFile = 0;
    }
}

} // namespace

TBusCaptureCommand::TBusCaptureCommand(TSession* session, const char* text, TCaptureBus& bus)
    : TCommand(session, text, bus.help), m_bus(bus)
{
}

TCanCommand::TCanCommand(TSession* session, const char* text) : TBusCaptureCommand(session, text, CanBus()) {}
TCaptureCommand::TCaptureCommand(TSession* session, const char* text) : TBusCaptureCommand(session, text, NetBus()) {}
TLonCommand::TLonCommand(TSession* session, const char* text) : TBusCaptureCommand(session, text, LonBus()) {}

int TBusCaptureCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    if (GetArgumentCount() != 1) {
        WriteMessage(kParameterMissing);
        return 1;
    }
    const char* argument = GetFirstArgument()->GetText();
    TString word(argument);
    word.Lower();
    if (std::strcmp(word.GetData(), "off") == 0) {
        StopCapture(m_bus);
        WriteMessage(m_bus.off);
        return 0;
    }
    // Any word but "on" and "off" is a file name, taken from the argument with its case kept.
    if (std::strcmp(word.GetData(), "on") != 0)
        m_bus.logName = argument;
    // This must precede the opening: the new handle replaces the old one, and the same file may be
    // named again.
    if (m_bus.logFile != 0)
        StopCapture(m_bus);
    uint16_t file = 0;
    // An existing file is opened first and a new one created only if that fails; handle 0 stands
    // for no file.
    if (!OpenFile(m_bus.logName.GetData(), 0, file) || file == 0) {
        if (!CreateFile(m_bus.logName.GetData(), 0, file))
            file = 0;
    } else if (!SetFileSize(file, 0)) {
        // An existing log is emptied, so that no tail of an older capture stays.
        CloseFile(file);
        file = 0;
    }
    if (file == 0) {
        WriteMessage(kLogFileNotFound);
        return 1;
    }
    m_bus.logFile = file;
    m_bus.start(file);
    WriteMessage(m_bus.on, m_bus.logName.GetData());
    return 0;
}
