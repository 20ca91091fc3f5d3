/*
 * Shows, changes, makes and removes directories for the shell. Each command has ParseArguments
 * split the text, then works through the arguments and returns 0 on success or 1 at the first
 * failure. CD also keeps the previous directory in one static string, so it lasts from one command
 * object to the next.
 */
#include "shell/files/directory_commands.h"

#include <cstring>

#include "kernel/directories.h"
#include "kernel/drives.h"
#include "lib/path_name.h"

namespace {

// The full path of the directory that was current before the last successful
// CD; empty until then.
TString& LastDirectory()
{
    static TString lastDirectory;
    return lastDirectory;
}

} // namespace

int TChdirCommand::Execute(char* text)
{
    // Taken before the change, because LastDirectory needs the directory that is being left.
    TPathName current;
    if (!ParseArguments(text, 0))
        return 1;
    TArgument* argument = GetFirstArgument();
    if (!argument) {
        Write((current.GetFullPath() + "\r\n").GetData());
        return 0;
    }
    TString tried = std::strcmp(argument->GetText(), "-") == 0 ? LastDirectory() : TString(argument->GetText());
    if (!SetCurrentDirectory(tried.GetData())) {
        WriteMessage(kOperationFailed, "CD", tried.GetData());
        return 1;
    }
    // Stored only after success, so a failed CD keeps the old target, and CD - run twice ends
    // where it began.
    LastDirectory() = current.GetFullPath();
    return 0;
}

int TMkdirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    // A failure ends the loop: if b fails in "MD a b c", a stays made and c is not tried.
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (!TPathName(argument->GetText()).MakeDir()) {
            WriteMessage(kOperationFailed, "MD", argument->GetText());
            return 1;
        }
    }
    return 0;
}

int TRmdirCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    for (TArgument* argument = GetFirstArgument(); argument; argument = argument->GetNext()) {
        if (!RemoveDirectory(argument->GetText())) {
            WriteMessage(kOperationFailed, "RD", argument->GetText());
            return 1;
        }
    }
    return 0;
}
