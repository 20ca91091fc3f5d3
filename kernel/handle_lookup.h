#pragma once
#include "kernel/handle_table.h"
#include "kernel/service_call.h"

#include <cerrno>
#include <memory>

// Internal to kernel/: the handle table as services use it. Every miss (a
// handle that is free or of another kind) records EBADF as the reason of the
// failed call; a full table records EMFILE.

// Finds the object behind `handle` when it has the type `type`.
template <class T>
bool LookupHandle(uint16_t handle, HandleType type, std::shared_ptr<T>& object)
{
    object = FindHandleAs<T>(handle, type);
    return object || HostFailure(EBADF);
}

// Frees the handle and gives its object, which lives on while the caller (or
// another thread still in a call) holds it.
template <class T>
bool TakeHandle(uint16_t handle, HandleType type, std::shared_ptr<T>& object)
{
    object = std::static_pointer_cast<T>(FreeHandle(handle, type));
    return object || HostFailure(EBADF);
}

// Frees the handle; its object dies when the last user lets go of it.
inline bool DropHandle(uint16_t handle, HandleType type)
{
    return FreeHandle(handle, type) != nullptr || HostFailure(EBADF);
}

// Stores `object` under a new handle; `handle` is set only when that worked.
template <class T>
bool StoreHandle(HandleType type, std::shared_ptr<T> object, uint16_t& handle)
{
    uint16_t created = NewHandle(type, std::move(object));
    if (created == 0)
        return HostFailure(EMFILE);
    handle = created;
    return true;
}
