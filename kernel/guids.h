#pragma once
#include <cstdint>

// GUIDs in their 16 stored bytes.

// A new random GUID: version 4 of the RFC 4122 variant.
bool CreateGuid(uint8_t* guid);

// Test hook: from here on, until the machine changes, CreateGuid gives fixed
// GUIDs: 16 bytes of `first`, then 16 bytes of first + 1, and so on.
void UseFixedGuids(uint8_t first);
