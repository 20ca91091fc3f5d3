#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

// The environment commands SET, PATH and PROMPT, on the shell's environment.

// SET: lists the variables, or sets (/P: asks for the value) or removes one.
class TSetCommand : public TCommand {
public:
    TSetCommand(TSession* session, const char* text) : TCommand(session, text, kSetHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;
    void ResetOptions();

private:
    int m_keepCase = 0; // /C
    int m_prompt = 0;   // /P
};

// PATH: shows or sets the program search path.
class TPathCommand : public TCommand {
public:
    TPathCommand(TSession* session, const char* text) : TCommand(session, text, kPathHelp) {}
    int Execute(char* text) override;
};

// PROMPT: stores the prompt text (its "$" codes are expanded when shown).
class TPromptCommand : public TCommand {
public:
    TPromptCommand(TSession* session, const char* text) : TCommand(session, text, kPromptHelp) {}
    int Execute(char* text) override;
};

using TSetFactory = TBuiltInFactory<TSetCommand, "SET">;
// PATH=x and PATH;x: the text right after the name, delimiters included.
using TPathFactory = TBuiltInFactory<TPathCommand, "PATH", TArgumentText::kRaw>;
using TPromptFactory = TBuiltInFactory<TPromptCommand, "PROMPT">;
