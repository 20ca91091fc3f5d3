/*
 * Gives access to one kernel environment through a handle that the object owns and closes. Lookups
 * and changes go straight to the kernel, while enumeration works on a private copy: GetFirst reads
 * the whole block into a linked list and GetNext steps along it, so changes made in between show
 * up only after a reload. With a handle of 0 lookups fail and changes do nothing.
 */
#include "lib/environment.h"

#include "kernel/environment.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kBlockSize = 16384;

} // namespace

TEnvVariable::TEnvVariable(const char* name, const char* value) : m_name(name), m_value(value) {}

TEnvironment::TEnvironment(uint16_t handle) : m_handle(handle) {}

TEnvironment* TEnvironment::Open(bool (*open)(uint16_t& handle))
{
    uint16_t handle = 0;
    if (!open(handle))
        return nullptr;
    // Allocation reports failure as null instead of throwing, so the handle just opened can still
    // be closed.
    auto* environment = new (std::nothrow) TEnvironment(handle);
    if (!environment)
        CloseEnvironment(handle);
    return environment;
}

TEnvironment* TEnvironment::OpenProcessEnv()
{
    return Open(OpenProcessEnvironment);
}

TEnvironment* TEnvironment::OpenSystemEnv()
{
    return Open(OpenSystemEnvironment);
}

TEnvironment::~TEnvironment()
{
    ClearList();
    if (m_handle != 0)
        CloseEnvironment(static_cast<uint16_t>(m_handle));
}

int TEnvironment::Find(const char* name, char* value, int size)
{
    if (!value || size <= 0)
        return 0;
    // Emptied before the other checks, so the caller has a terminated text on the failure returns
    // below.
    value[0] = '\0';
    if (m_handle == 0 || !name)
        return 0;
    if (!FindEnvironmentVariable(static_cast<uint16_t>(m_handle), name, value, static_cast<uint32_t>(size))) {
        value[0] = '\0';
        return 0;
    }
    return 1;
}

void TEnvironment::SetVariable(const char* name, const char* value)
{
    if (m_handle != 0 && name)
        SetEnvironmentVariable(static_cast<uint16_t>(m_handle), name, value);
}

void TEnvironment::DeleteVariable(const char* name)
{
    if (m_handle != 0 && name)
        DeleteEnvironmentVariable(static_cast<uint16_t>(m_handle), name);
}

TEnvVariable* TEnvironment::GetFirst()
{
    LoadAll();
    // The list owns the variables, so pointers handed out end with the next GetFirst, LoadAll or
    // ClearList.
    m_current = m_head.get();
    return m_current;
}

TEnvVariable* TEnvironment::GetNext()
{
    if (m_current)
        m_current = m_current->m_next.get();
    return m_current;
}

void TEnvironment::LoadAll()
{
    ClearList();
    if (m_handle == 0)
        return;
    std::vector<char> block(kBlockSize, '\0');
    if (!ReadEnvironment(static_cast<uint16_t>(m_handle), block.data(), kBlockSize))
        return;
    block[kBlockSize - 1] = '\0'; // the walk below never runs past the buffer
    // Each text is NAME=value; a text without '=' counts as a name with an
    // empty value. Every copy goes to the head of the list.
    for (size_t pos = 0; pos < kBlockSize && block[pos] != '\0';) {
        char* text = &block[pos];
        // Measured before '=' is overwritten, since pos must skip the whole text. A=1 and B=2
        // start at 0 and 4, the empty text at 8 ends the walk, and the list reads B, A.
        size_t length = std::strlen(text);
        char* equals = std::strchr(text, '=');
        const char* value = "";
        if (equals) {
            *equals = '\0';
            value = equals + 1;
        }
        auto variable = std::make_unique<TEnvVariable>(text, value);
        variable->m_next = std::move(m_head);
        m_head = std::move(variable);
        pos += length + 1;
    }
}

void TEnvironment::ClearList()
{
    m_current = nullptr;
    // Unlinked one by one, so a long list does not recurse deeply.
    while (m_head)
        m_head = std::move(m_head->m_next);
}
