#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// "?": lists the names of all built-in commands.
class THelpCommand : public TCommand {
public:
    using TCommand::TCommand;
    int Execute(char* text) override;
};

using THelpFactory = TBuiltInFactory<THelpCommand, "?">;
