/*
 * Expands the gate table into switch cases, so a number listed twice fails to compile.
 */
#include "kernel/gates.h"

const char* GateName(Gate gate)
{
    switch (gate) {
#define VORN_SERVICE(name, number, output) \
    case Gate::name:                       \
        return #name;
#include "kernel/gates.def"
#undef VORN_SERVICE
    }
    return "?";
}
