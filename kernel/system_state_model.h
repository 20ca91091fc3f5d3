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

struct TProgramSlot {
    bool empty = false;
    uint16_t id = 0;
    std::string name;
    std::vector<uint16_t> modules, processes;
};

struct TProcessSlot {
    bool empty = false;
    uint16_t handle = 0;
    std::string name;
    std::vector<TProcessModule> modules;
    std::vector<uint16_t> threads;
};

struct TSystemStateModel {
    std::vector<TThreadSlot> threads;
    std::vector<TModuleSlot> modules;
    std::vector<TProgramSlot> programs;
    std::vector<TProcessSlot> processes;
};

// This process as the machine: its threads, mapped files and itself.
void ProbeHostSystemState(const THardwareSource& source, TSystemStateModel& model);
