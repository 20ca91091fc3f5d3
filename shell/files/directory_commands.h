#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// CD and CHDIR: show or change the current directory; "-" goes back to the
// directory that was current before the last successful change.
class TChdirCommand : public TCommand {
public:
    TChdirCommand(TSession* session, const char* text) : TCommand(session, text, kChdirHelp) {}
    int Execute(char* text) override;
};

// MD and MKDIR: make each named directory with its missing parents.
class TMkdirCommand : public TCommand {
public:
    TMkdirCommand(TSession* session, const char* text) : TCommand(session, text, kMkdirHelp) {}
    int Execute(char* text) override;
};

// RD and RMDIR: remove each named empty directory.
class TRmdirCommand : public TCommand {
public:
    TRmdirCommand(TSession* session, const char* text) : TCommand(session, text, kRmdirHelp) {}
    int Execute(char* text) override;
};

using TChdirFactory = TBuiltInFactory<TChdirCommand, "CHDIR">;
using TCdFactory = TBuiltInFactory<TChdirCommand, "CD">;
using TMkdirFactory = TBuiltInFactory<TMkdirCommand, "MKDIR">;
using TMdFactory = TBuiltInFactory<TMkdirCommand, "MD">;
using TRmdirFactory = TBuiltInFactory<TRmdirCommand, "RMDIR">;
using TRdFactory = TBuiltInFactory<TRmdirCommand, "RD">;
