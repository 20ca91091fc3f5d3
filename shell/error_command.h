#pragma once
#include "lib/string.h"
#include "shell/command.h"

// A name that is neither a built-in command nor a program or batch file.
class TErrorCommand : public TCommand {
public:
    TErrorCommand(TSession* session, const char* name);
    // Writes "Bad command or filename" with the name; 1.
    int Execute(char* text) override;

private:
    TString m_name;
};
