#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

#include <cstdint>

// STATE: what runs on the system. By default every program with its modules
// and processes, each process with its modules and threads; /T every thread
// slot, /M every module slot; with thread identifiers the state of those
// threads, suspended first with /S (or forced out of their wait with /F).
// /U adds each thread's user-mode call stack.
class TStateCommand : public TCommand {
public:
    TStateCommand(TSession* session, const char* text) : TCommand(session, text, kStateHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

    // One thread line from a thread state record.
    void WriteThread(const uint8_t* record);
    // One module line.
    void WriteModule(uint16_t module, const char* name);
    // A process's name line, its modules and its threads.
    void WriteProcess(uint16_t process, const char* name);

private:
    void ListThreads(const char* text);
    void ListPrograms();
    // The module slot whose handle is `module`: its name, false when none.
    bool FindModule(uint16_t module, char* name, uint32_t size);
    // The state record of the thread `thread`, false when no slot holds it.
    bool FindThread(uint16_t thread, uint8_t* record);
    // The selector, base and size columns of a module.
    void WriteModuleAddress(uint16_t module);

    int m_modules = 0;  // /M
    int m_threads = 0;  // /T
    int m_suspend = 0;  // /S
    int m_force = 0;    // /F
    int m_callStack = 0; // /U
    uint16_t m_programHandles[256] = {};
    uint16_t m_processHandles[256] = {};
};

using TStateFactory = TBuiltInFactory<TStateCommand, "STATE">;
