#pragma once
#include <cstdint>

// The keyboard map: one of the maps the machine knows, named by a short
// text ("us", "de"). The hosted console reads the characters the terminal
// sends whatever the map, so the host's machine has the one map "us"; a
// fixture names the maps it knows and the current one.

// The current map's name, cut to fit `size` bytes with its terminator.
bool GetKeyboardMap(char* buffer, uint32_t size);
// Selects a known map by its exact name; fails for any other name.
bool SetKeyboardMap(const char* name);
