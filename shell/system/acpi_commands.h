#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// ACPI and DEV: what the kernel's ACPI driver found, or why it has nothing.

// ACPI: the namespace objects, each with the names of its children.
class TAcpiCommand : public TCommand {
public:
    TAcpiCommand(TSession* session, const char* text) : TCommand(session, text, kAcpiHelp) {}
    int Execute(char* text) override;
};

// DEV: the ACPI devices with their I/O ranges, memory ranges and interrupts.
class TDeviceCommand : public TCommand {
public:
    TDeviceCommand(TSession* session, const char* text) : TCommand(session, text, kDevHelp) {}
    int Execute(char* text) override;
};

using TAcpiFactory = TBuiltInFactory<TAcpiCommand, "ACPI">;
using TDeviceFactory = TBuiltInFactory<TDeviceCommand, "DEV">;
