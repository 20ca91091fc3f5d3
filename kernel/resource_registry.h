#pragma once
#include <cstdint>

// Internal to kernel/ and the sources the build generates for a program's
// resources (cmake/resources.cmake): how resources come into the table that
// GetResource (kernel/resources.h) reads.

// Adds a resource whose data stays valid for the whole run. A later
// registration of the same type and id replaces the earlier one.
void RegisterResource(uint32_t type, uint32_t id, const void* data, uint32_t size);

// Registers a resource when a static object of it is constructed.
struct TResourceRegistration {
    TResourceRegistration(uint32_t type, uint32_t id, const void* data, uint32_t size)
    {
        RegisterResource(type, id, data, size);
    }
};
