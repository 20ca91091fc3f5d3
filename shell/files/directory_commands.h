#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// CD and CHDIR: show or change the current directory; "-" goes back to the
// directory that was current before the last successful change.
class TChdirCommand : public TCommand {
public:
    TChdirCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

// MD and MKDIR: make each named directory with its missing parents.
class TMkdirCommand : public TCommand {
public:
    TMkdirCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

// RD and RMDIR: remove each named empty directory.
class TRmdirCommand : public TCommand {
public:
    TRmdirCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

class TChdirFactory : public TCommandFactory {
public:
    TChdirFactory() : TCommandFactory("CHDIR") {}
    TCommand* Create(TSession* session, const char* text) override;
};

class TCdFactory : public TCommandFactory {
public:
    TCdFactory() : TCommandFactory("CD") {}
    TCommand* Create(TSession* session, const char* text) override;
};

class TMkdirFactory : public TCommandFactory {
public:
    TMkdirFactory() : TCommandFactory("MKDIR") {}
    TCommand* Create(TSession* session, const char* text) override;
};

class TMdFactory : public TCommandFactory {
public:
    TMdFactory() : TCommandFactory("MD") {}
    TCommand* Create(TSession* session, const char* text) override;
};

class TRmdirFactory : public TCommandFactory {
public:
    TRmdirFactory() : TCommandFactory("RMDIR") {}
    TCommand* Create(TSession* session, const char* text) override;
};

class TRdFactory : public TCommandFactory {
public:
    TRdFactory() : TCommandFactory("RD") {}
    TCommand* Create(TSession* session, const char* text) override;
};
