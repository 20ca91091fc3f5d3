#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// The output and console commands: ECHO, CLS, PAUSE, WAIT and REM.

class TEchoFactory : public TCommandFactory {
public:
    TEchoFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

// ECHO: shows the echo state, switches it (ON, OFF) or writes its text.
class TEchoCommand : public TCommand {
public:
    TEchoCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

class TClsFactory : public TCommandFactory {
public:
    TClsFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

// CLS: clears the console and homes the cursor.
class TClsCommand : public TCommand {
public:
    TClsCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

class TPauseFactory : public TCommandFactory {
public:
    TPauseFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

// PAUSE: writes its text (or the standard question) and waits for a key.
class TPauseCommand : public TCommand {
public:
    TPauseCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

class TWaitFactory : public TCommandFactory {
public:
    TWaitFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

// WAIT: sleeps the given number of milliseconds (0 to 2147483647).
class TWaitCommand : public TCommand {
public:
    TWaitCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};

class TRemFactory : public TCommandFactory {
public:
    TRemFactory();
    TCommand* Create(TSession* session, const char* text) override;
};

// REM: a comment; only its options are looked at.
class TRemCommand : public TCommand {
public:
    TRemCommand(TSession* session, const char* text);
    int Execute(char* text) override;
};
