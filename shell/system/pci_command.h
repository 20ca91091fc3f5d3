#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// PCI: one table per bus of its functions with their ACPI names, vendor and
// device identifiers, class codes and interrupts; "PCI n" lists bus n only.
class TPciCommand : public TCommand {
public:
    TPciCommand(TSession* session, const char* text) : TCommand(session, text, kPciHelp) {}
    int Execute(char* text) override;
    // The heading and table of one bus; nothing when the bus does not exist.
    void ListBus(int bus);
};

using TPciFactory = TBuiltInFactory<TPciCommand, "PCI">;
