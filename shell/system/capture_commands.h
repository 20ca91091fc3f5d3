#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// CAN, CAPTURE and LON switch the kernel's capture of the CAN bus, the
// network and the LON bus on and off: "ON" starts it into the log file,
// "OFF" stops it, a file name becomes the log file and starts it. The log
// file stays open while the capture runs, also after the command.

// One bus: its kernel services, messages and log file.
struct TCaptureBus;

class TBusCaptureCommand : public TCommand {
public:
    TBusCaptureCommand(TSession* session, const char* text, TCaptureBus& bus);
    int Execute(char* text) override;

private:
    TCaptureBus& m_bus;
};

class TCanCommand : public TBusCaptureCommand {
public:
    TCanCommand(TSession* session, const char* text);
};

class TCaptureCommand : public TBusCaptureCommand {
public:
    TCaptureCommand(TSession* session, const char* text);
};

class TLonCommand : public TBusCaptureCommand {
public:
    TLonCommand(TSession* session, const char* text);
};

using TCanFactory = TBuiltInFactory<TCanCommand, "CAN">;
using TCaptureFactory = TBuiltInFactory<TCaptureCommand, "CAPTURE">;
using TLonFactory = TBuiltInFactory<TLonCommand, "LON">;
