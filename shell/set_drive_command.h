#pragma once
#include "shell/command.h"

// The bare drive change ("d:"): made by the dispatcher, no factory.
class TSetDriveCommand : public TCommand {
public:
    TSetDriveCommand(TSession* session, const char* text);
    // Makes the drive current: 0, or "Invalid drive" and 1 when the kernel
    // did not make it current.
    int Execute(char* text) override;
};
