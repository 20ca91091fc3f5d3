#pragma once
#include <memory>

#include "shell/command.h"
#include "shell/command_factory.h"

class TDriveInfo;

// SYNCPART disc: asks the kernel to take up the disc's partitions again.
class TSyncPartitionCommand : public TCommand {
public:
    TSyncPartitionCommand(TSession* session, const char* text) : TCommand(session, text, kSyncpartHelp) {}
    int Execute(char* text) override;
};

// MOUNT /D drive[:] pathname: mounts the raw file system held in a file
// onto a drive letter from A to Y.
class TMountCommand : public TCommand {
public:
    TMountCommand(TSession* session, const char* text);
    ~TMountCommand() override;
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

private:
    std::unique_ptr<TDriveInfo> m_drive;
    int m_driveOption = 0; // /D
};

// FD2FILE unit pathname: copies a whole 1.44 MB floppy into a file.
class TFloppyToFileCommand : public TCommand {
public:
    TFloppyToFileCommand(TSession* session, const char* text) : TCommand(session, text, kFd2fileHelp) {}
    int Execute(char* text) override;
};

using TSyncPartitionFactory = TBuiltInFactory<TSyncPartitionCommand, "SYNCPART">;
using TMountFactory = TBuiltInFactory<TMountCommand, "MOUNT">;
using TFloppyToFileFactory = TBuiltInFactory<TFloppyToFileCommand, "FD2FILE">;
