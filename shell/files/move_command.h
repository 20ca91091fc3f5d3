#pragma once
#include <memory>

#include "lib/dir_list.h"
#include "lib/path_name.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// MOVE: moves the files that the patterns match into a directory, or one
// file to a new name; never overwrites an existing file.
class TMoveCommand : public TCommand {
public:
    TMoveCommand(TSession* session, const char* text) : TCommand(session, text, kMoveHelp) {}
    int Execute(char* text) override;

    void AddSource(const char* argument);
    int MoveOne(const TPathName& source, const TPathName& destination);
    int MoveToDirectory();
    int MoveToFile();

private:
    TDirList m_sources;
    std::unique_ptr<TPathName> m_target;
};

using TMoveFactory = TBuiltInFactory<TMoveCommand, "MOVE">;
