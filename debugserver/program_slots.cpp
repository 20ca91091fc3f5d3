/*
 * Scans the program slots in ascending order with one shared name buffer, so the name a visitor
 * gets holds only during that call.
 */
#include "debugserver/program_slots.h"

#include <vector>

#include "kernel/system_state.h"

bool FindProgramSlot(uint32_t nameSize, const std::function<bool(uint32_t slot, const char* name)>& visit)
{
    uint32_t count = 0;
    if (!GetProgramCount(count))
        count = 0;
    std::vector<char> name(nameSize);
    for (uint32_t slot = 0; slot < count; ++slot) {
        uint16_t program = 0;
        // The buffer is examined only after a successful read; `nameSize` must be at least 1.
        if (GetProgramEntry(slot, name.data(), nameSize, program) && name[0] != '\0' && visit(slot, name.data()))
            return true;
    }
    return false;
}
