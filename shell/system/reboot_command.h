#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// REBOOT: restarts the machine. Options in front are scanned: "/?" and an
// option the scanner rejects stop it; text after them is not read.
class TRebootCommand : public TCommand {
public:
    TRebootCommand(TSession* session, const char* text) : TCommand(session, text, kRebootHelp) {}
    int Execute(char* text) override;
};

using TRebootFactory = TBuiltInFactory<TRebootCommand, "REBOOT">;
