#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

class TDisc;
class TGptPartitionEntry;
class TPartition;

// MKPART disc filesys size: a new partition of `size` MB with that file
// system (case matters), placed in the first free area that holds it, its
// boot sector written and its file system laid out.
class TMakePartitionCommand : public TCommand {
public:
    TMakePartitionCommand(TSession* session, const char* text) : TCommand(session, text, kMkpartHelp) {}
    int Execute(char* text) override;

private:
    int CreatePartition(TDisc& disc, const char* fileSystem, uint64_t sectors);
};

// RMPART [/Y] disc part: removes partition `part` (the number PART shows)
// after asking, and the drive that maps it.
class TRemovePartitionCommand : public TCommand {
public:
    TRemovePartitionCommand(TSession* session, const char* text) : TCommand(session, text, kRmpartHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

private:
    int RemoveGpt(TDisc& disc, int64_t number);
    int RemoveMbr(TDisc& disc, int64_t number);
    // Asks before the removal of a partition of `sizeMb` MB that drive
    // `drive` maps (0: none); true for yes.
    bool Confirm(int drive, int64_t number, int disc, double sizeMb);

    int m_yes = 0; // /Y
};

using TMakePartitionFactory = TBuiltInFactory<TMakePartitionCommand, "MKPART">;
using TRemovePartitionFactory = TBuiltInFactory<TRemovePartitionCommand, "RMPART">;
