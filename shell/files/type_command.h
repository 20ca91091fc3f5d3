#pragma once
#include "lib/dir_list.h"
#include "lib/path_name.h"
#include "shell/command.h"
#include "shell/command_factory.h"

// TYPE: writes the files that the patterns match, each followed by CR LF.
class TTypeCommand : public TCommand {
public:
    TTypeCommand(TSession* session, const char* text) : TCommand(session, text, kTypeHelp) {}
    int Execute(char* text) override;

    // Reads the argument's files; 1 when an option in front of it failed.
    int AddArgument(char* argument);
    void TypeFile(const TPathName& path);

private:
    TDirList m_files;
};

using TTypeFactory = TBuiltInFactory<TTypeCommand, "TYPE">;
