#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

class TDisc;
class TIdeDiscPartition;
class TIdePartition;
class TIdePartitionTable;

// PART [/D] [disc]: lists the partitions and free areas of one disc or of
// every disc; /D shows the MBR tables themselves.
class TShowPartitionCommand : public TCommand {
public:
    TShowPartitionCommand(TSession* session, const char* text) : TCommand(session, text, kPartHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

private:
    void ShowDisc(TDisc& disc);
    void ShowList(TIdeDiscPartition& list);
    void ShowEntry(int index, TIdePartition* partition);
    void ShowTable(TIdePartitionTable* table);
    void ShowGpt(TDisc& disc);
    void ShowGptFree(uint64_t first, uint64_t last);

    int m_tables = 0; // /D
};

using TShowPartitionFactory = TBuiltInFactory<TShowPartitionCommand, "PART">;
