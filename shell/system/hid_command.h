#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// HID: the devices of the HID driver with their description lines and, per
// report, the texts of the input, output and feature items.
class THidCommand : public TCommand {
public:
    THidCommand(TSession* session, const char* text) : TCommand(session, text, kHidHelp) {}
    int Execute(char* text) override;
};

using THidFactory = TBuiltInFactory<THidCommand, "HID">;
