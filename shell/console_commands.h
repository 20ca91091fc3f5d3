#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// The output and console commands: ECHO, CLS, PAUSE, WAIT and REM.

// ECHO: shows the echo state, switches it (ON, OFF) or writes its text.
class TEchoCommand : public TCommand {
public:
    TEchoCommand(TSession* session, const char* text) : TCommand(session, text, kEchoHelp) {}
    int Execute(char* text) override;
};

// CLS: clears the console and homes the cursor.
class TClsCommand : public TCommand {
public:
    TClsCommand(TSession* session, const char* text) : TCommand(session, text, kClsHelp) {}
    int Execute(char* text) override;
};

// PAUSE: writes its text (or the standard question) and waits for a key.
class TPauseCommand : public TCommand {
public:
    TPauseCommand(TSession* session, const char* text) : TCommand(session, text, kPauseHelp) {}
    int Execute(char* text) override;
};

// WAIT: sleeps the given number of milliseconds (0 to 2147483647).
class TWaitCommand : public TCommand {
public:
    TWaitCommand(TSession* session, const char* text) : TCommand(session, text, kWaitHelp) {}
    int Execute(char* text) override;
};

// REM: a comment; only its options are looked at.
class TRemCommand : public TCommand {
public:
    TRemCommand(TSession* session, const char* text) : TCommand(session, text, kRemHelp) {}
    int Execute(char* text) override;
};

using TEchoFactory = TBuiltInFactory<TEchoCommand, "ECHO">;
using TClsFactory = TBuiltInFactory<TClsCommand, "CLS">;
using TPauseFactory = TBuiltInFactory<TPauseCommand, "PAUSE">;
using TWaitFactory = TBuiltInFactory<TWaitCommand, "WAIT">;
using TRemFactory = TBuiltInFactory<TRemCommand, "REM">;
