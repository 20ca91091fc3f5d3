#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// USB: the device attached to each port of each host controller, with its
// device descriptor and every configuration's interfaces and endpoints, read
// over the default control endpoint. "USB RESET" does nothing and succeeds.
class TUsbCommand : public TCommand {
public:
    TUsbCommand(TSession* session, const char* text) : TCommand(session, text, kUsbHelp) {}
    int Execute(char* text) override;

private:
    // One port: open, read and show the device, close, wait.
    void ListPort(int controller, int port, uint8_t* configuration);
};

using TUsbFactory = TBuiltInFactory<TUsbCommand, "USB">;
