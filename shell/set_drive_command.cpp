/*
 * Changes the current drive to the one named by the first letter of the text.
 */
#include "shell/set_drive_command.h"

#include "kernel/drives.h"

#include <cctype>

TSetDriveCommand::TSetDriveCommand(TSession* session, const char* text) : TCommand(session, text)
{
}

int TSetDriveCommand::Execute(char* text)
{
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    uint32_t drive = static_cast<uint32_t>(letter - 'A');
    SetCurrentDrive(drive);
    uint32_t current = 0;
    // Success is judged by reading the drive back; "d:" must give 'D' - 'A' = 3.
    if (GetCurrentDrive(current) && current == drive)
        return 0;
    WriteMessage(kInvalidDrive, letter);
    return 1;
}
