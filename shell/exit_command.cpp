/*
 * Identifies itself as an exit through IsExit, while Execute only scans the leading options and
 * turns a nonzero scan result into 1.
 */
#include "shell/exit_command.h"

int TExitCommand::IsExit()
{
    return 1;
}

int TExitCommand::Execute(char* text)
{
    return ScanLeadingOptions(&text, 0) != 0 ? 1 : 0;
}
