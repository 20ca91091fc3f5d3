#pragma once
#include "lib/path_name.h"
#include "shell/command.h"

// A batch file found by the program search: runs it in a nested session
// with the arguments of its line as %1 to %9.
class TBatchCommand : public TCommand {
public:
    TBatchCommand(TSession* session, const TPathName& path, const char* text);
    int Execute(char* text) override;

private:
    TPathName m_path;
};
