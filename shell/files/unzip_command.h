#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

class TUnzip;

// UNZIP archive [destination]: extracts every entry below the destination
// (the current directory by default), skipping entries whose file on disc
// already equals them.
class TUnzipCommand : public TCommand {
public:
    TUnzipCommand(TSession* session, const char* text) : TCommand(session, text, kUnzipHelp) {}
    int Execute(char* text) override;
};

using TUnzipFactory = TBuiltInFactory<TUnzipCommand, "UNZIP">;

// The reader's level callback: writes the text to standard output through
// the command in the reader's user pointer ("\n" alone as "\r\n").
void UnzipMessageCallback(TUnzip& reader, int level, const char* text);
