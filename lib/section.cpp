/*
 * Wraps a kernel critical section that the constructors create, Enter and Leave use by its handle,
 * and the destructor deletes.
 */
#include "lib/section.h"

#include "kernel/sections.h"

#include <cstring>

namespace {

uint32_t CreateKernelSection(const char* name)
{
    uint32_t handle = 0;
    // Falls back to an unnamed section when the named one is refused.
    if (CreateNamedSection(name, handle) || CreateSection(handle))
        return handle;
    return 0;
}

} // namespace

TSection::TSection()
    : m_name{}, m_handle(CreateKernelSection("Section"))
{
}

TSection::TSection(const char* name)
    : m_name{}
{
    // The zero-filled buffer keeps a name cut at 32 characters terminated.
    if (name)
        std::strncpy(m_name, name, sizeof m_name - 1);
    m_handle = CreateKernelSection(m_name);
}

TSection::~TSection()
{
    if (m_handle != 0)
        DeleteSection(m_handle);
}

void TSection::Enter()
{
    EnterSection(m_handle);
}

void TSection::Leave()
{
    LeaveSection(m_handle);
}
