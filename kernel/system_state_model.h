#pragma once
// Internal to kernel/: the model behind the system-state services, and its
// host probe (kernel/system_state_host.cpp).
#include "kernel/hardware_source.h"

#include <cstdint>
#include <string>
#include <vector>

struct TThreadFrame {
    uint16_t selector = 0;
    uint64_t offset = 0;
};

struct TThreadSlot {
    bool empty = false; // the slot exists, its query fails
    uint16_t id = 0;
    std::string name, state, wait;
    uint32_t hours = 0, fraction = 0;
    uint16_t selector = 0;
    uint64_t offset = 0;
    std::vector<TThreadFrame> frames;
};

struct TModuleSlot {
    bool empty = false;
    uint16_t handle = 0;
    std::string name;
    uint16_t selector = 0;
    uint64_t base = 0, size = 0;
};

struct TProcessModule {
    uint16_t handle = 0;
    uint16_t info = 0;
};

struct TProcessSlot {
    bool empty = false;
    uint16_t handle = 0; // on the host made on first use (HostProcessHandle)
    int pid = 0;         // the host process, 0 in a fixture
    std::string name;
    std::vector<TProcessModule> modules;
    std::vector<uint16_t> threads; // a fixture's; a host process's come from its debuggee
};

struct TProgramSlot {
    bool empty = false;
    uint16_t id = 0;
    std::string name;
    std::vector<uint16_t> modules;
    std::vector<uint16_t> processes;     // a fixture's handles
    std::vector<size_t> hostProcesses;   // on the host: indexes of the process slots
};

struct TSystemStateModel {
    std::vector<TThreadSlot> threads;
    bool threadsStale = false; // counted again since read: read at the next look at one
    std::vector<TModuleSlot> modules;
    std::vector<TProgramSlot> programs;
    std::vector<TProcessSlot> processes;
};

// Slots of each kind at most.
constexpr size_t kMaxSystemStateSlots = 4096;

// The thread, module, program and process records of a fixture.
void ReadSystemStateFixture(const THardwareSource& source, TSystemStateModel& model);
// The threads of this process, and how many there are (without reading them).
void ProbeHostThreads(const THardwareSource& source, std::vector<TThreadSlot>& threads);
size_t CountHostThreads(const THardwareSource& source);
// The Vorn programs of the host with their processes and main modules, then
// the files this process has mapped as modules, and its threads.
void ProbeHostSystemState(const THardwareSource& source, TSystemStateModel& model);
