#pragma once
#include <cstdint>

#include "lib/dir_list.h"
#include "lib/path_name.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// DEL and ERASE: delete the files that the patterns match, asking for each
// one with /P and naming each one with /V, and report the count.
class TDelCommand : public TCommand {
public:
    TDelCommand(TSession* session, const char* text) : TCommand(session, text, kDelHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

    void ClearFlags() { m_prompt = m_verbose = 0; }
    // Reads the argument's files; 1 when the command must end.
    int AddArgument(char* argument);
    // Deletes one file as the flags say; 1 when the command must end.
    int DeleteOne(const TPathName& path, int32_t& removed);

private:
    TDirList m_files;
    int32_t m_prompt = 0;
    int32_t m_verbose = 0;
};

// WIPEDIR: removes whole directory trees without asking.
class TWipeDirCommand : public TCommand {
public:
    TWipeDirCommand(TSession* session, const char* text) : TCommand(session, text, kWipeDirHelp) {}
    int Execute(char* text) override;
    // 1 when the tree is gone, 0 when it is not a directory or stays.
    int Wipe(const TPathName& path);
};

using TDelFactory = TBuiltInFactory<TDelCommand, "DEL">;
using TEraseFactory = TBuiltInFactory<TDelCommand, "ERASE">;
using TWipeDirFactory = TBuiltInFactory<TWipeDirCommand, "WIPEDIR">;
