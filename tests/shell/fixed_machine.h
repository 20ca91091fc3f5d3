#pragma once
#include "tests/common/temp_machine.h"

#include <filesystem>

// A temporary machine whose drive c (with the folder Tools) is the folder
// "c" and whose calendar is fixed at 2024-03-05 09:05:07; every test starts
// on it again.
class FixedMachineTest : public TempMachine {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Host("Tools"));
        Reset();
    }

    // Reads the machine file again: the calendar is back at its fixed value.
    void Reset() { UseMachine("drive.c = c\nclock = 2024-03-05 09:05:07\nenv.PATH = c:\\bin\n"); }
};
