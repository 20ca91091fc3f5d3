#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// CALL and COMMAND: one line or a new interactive loop in a nested session.

// CALL: runs the rest of the line.
class TCallCommand : public TCommand {
public:
    TCallCommand(TSession* session, const char* text) : TCommand(session, text, kCallHelp) {}
    int Execute(char* text) override;
};

// COMMAND: /C runs the rest of the line, otherwise a new interactive loop
// runs until EXIT.
class TNewSessionCommand : public TCommand {
public:
    TNewSessionCommand(TSession* session, const char* text) : TCommand(session, text, kCommandHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
    void ResetOptions();

private:
    int m_once = 0; // /C
};

using TCallFactory = TBuiltInFactory<TCallCommand, "CALL">;
using TNewSessionFactory = TBuiltInFactory<TNewSessionCommand, "COMMAND">;
