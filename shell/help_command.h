#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// "?": lists the names of all built-in commands.
class THelpFactory : public TCommandFactory {
public:
    THelpFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

class THelpCommand : public TCommand {
public:
    THelpCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};
