#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// KEYB: shows the current keyboard map, or selects the map named by the rest
// of the line.
class TKeybCommand : public TCommand {
public:
    TKeybCommand(TSession* session, const char* text) : TCommand(session, text, kKeybHelp) {}
    int Execute(char* text) override;
};

using TKeybFactory = TBuiltInFactory<TKeybCommand, "KEYB">;
