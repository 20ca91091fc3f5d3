#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

class TBootLoader;
class TFile;

// INITFD [/F path | unit]: writes the floppy loader and boot sector to a
// floppy and has the kernel lay out a FAT12 file system behind them; with
// /F, to the start of a new file instead, without a file system.
class TInitFdCommand : public TCommand {
public:
    TInitFdCommand(TSession* session, const char* text) : TCommand(session, text, kInitfdHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

private:
    int WriteToFile(const char* path, const TBootLoader& loader);
    int WriteToFloppy(const char* unitText, const TBootLoader& loader);

    int m_toFile = 0; // /F
};

using TInitFdFactory = TBuiltInFactory<TInitFdCommand, "INITFD">;
