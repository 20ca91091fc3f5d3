#pragma once
#include <cstdint>

#include "lib/path_name.h"
#include "lib/string.h"

class TCommand;
class TSession;

// Turns the text of one command into a command object (never null, owned by
// the caller): %-expansion, drive change, built-in lookup, then the program
// search in the current directory and along PATH.
TCommand* CreateCommand(TSession* session, const char* text);

// The %-expansion: %% gives %, %0 to %9 stay, %NAME% is the variable of the
// start-up environment (as written, then upper-cased), %ERRORLEVEL% or
// %_CWD%, else nothing; a "%" without a closing one is dropped.
TString ExpandVariables(const char* text);

// Looks for name + extension (and for the name as typed when it ends in the
// extension): the name itself when it holds a path, else in the current
// directory and along PATH. 1 when found (the path is then in
// FoundProgramPath()), else 0.
int SearchProgram(const char* name, const char* extension);
// The current directory, then each directory of the ';'-separated list.
int SearchProgramInList(const char* list, const char* name, const char* extension);
int TestProgramPath(const char* name, const char* extension);
int TestProgramInDirectory(const char* directory, const char* name, const char* extension);

// The end of the first word: a token by the base character classes.
const char* FindWordEnd(const char* text);

// The last candidate the program search tested.
TPathName& FoundProgramPath();
// The result of the last command line that ran a command.
extern uint32_t ErrorLevel;
