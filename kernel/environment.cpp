/*
 * Holds the variables in one ordered list that each environment handle refers to, guarded by the
 * store's mutex. Calls check the handle and arguments through CheckCall, then reach the list
 * through LockedStore, which reloads it from the machine file when a change has marked it stale.
 * EnvironmentForChild needs no handle and adds a few host variables to the list.
 */
#include "kernel/environment.h"

#include "kernel/child_environment.h"
#include "kernel/handle_lookup.h"
#include "kernel/machine_file.h"
#include "kernel/service_call.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Store {
    std::mutex mutex;
    bool loaded = false;
    Variables variables; // in the order they were first set
};

// What a handle stands for: the one store, so the object carries nothing.
struct EnvironmentHandle {};

// Replacing a value keeps the variable's position; only a new name goes to the end.
void Put(Variables& variables, const std::string& name, const std::string& value)
{
    for (auto& v : variables)
        if (v.first == name) {
            v.second = value;
            return;
        }
    variables.emplace_back(name, value);
}

// A '=' within a name would make the "NAME=value" entries ambiguous, as the first one ends the
// name.
bool ValidName(const char* name)
{
    return name && *name && !std::strchr(name, '=');
}

// The store, filled from the machine file after a change of it. Callers hold
// its mutex through `lock`.
Variables& LockedStore(std::unique_lock<std::mutex>& lock)
{
    // Created once and never freed, so the change handler's pointer stays valid for the life of
    // the process.
    static Store* store = [] {
        auto* s = new Store;
        // Only marks the store stale; the next access clears it, and variables set by programs
        // since the last load go with it.
        OnMachineChange([s] {
            std::lock_guard<std::mutex> reset(s->mutex);
            s->loaded = false;
        });
        return s;
    }();
    // The returned reference may be used only while the caller's `lock` lives, so callers declare
    // the lock outside the loop or statement that walks the list.
    lock = std::unique_lock<std::mutex>(store->mutex);
    if (!store->loaded) {
        store->loaded = true;
        store->variables.clear();
        for (const auto& [key, value] : MachineValues("env.")) {
            // "env.PATH" gives "PATH"; keys that leave an invalid name are skipped.
            std::string name = key.substr(4);
            if (ValidName(name.c_str()))
                Put(store->variables, name, value);
        }
    }
    return store->variables;
}

bool OpenEnvironment(uint16_t& handle)
{
    return StoreHandle(HandleType::kEnvironment, std::make_shared<EnvironmentHandle>(), handle);
}

// The handle is an environment handle and the other arguments are `valid`.
bool CheckCall(uint16_t handle, bool valid)
{
    // The handle is tested first, so a bad handle is reported as such even when the arguments are
    // wrong too. The object itself is not used.
    std::shared_ptr<EnvironmentHandle> environment;
    return LookupHandle(handle, HandleType::kEnvironment, environment) && (valid || HostFailure(EINVAL));
}

} // namespace

bool OpenProcessEnvironment(uint16_t& handle)
{
    if (ServiceFails(Gate::OpenProcessEnvironment))
        return false;
    return OpenEnvironment(handle);
}

bool OpenSystemEnvironment(uint16_t& handle)
{
    if (ServiceFails(Gate::OpenSystemEnvironment))
        return false;
    return OpenEnvironment(handle);
}

// Drops the handle only; the variables stay for other handles and later opens.
bool CloseEnvironment(uint16_t handle)
{
    if (ServiceFails(Gate::CloseEnvironment))
        return false;
    return DropHandle(handle, HandleType::kEnvironment);
}

bool SetEnvironmentVariable(uint16_t handle, const char* name, const char* value)
{
    if (ServiceFails(Gate::SetEnvironmentVariable))
        return false;
    if (!CheckCall(handle, ValidName(name)))
        return false;
    std::unique_lock<std::mutex> lock;
    Variables& variables = LockedStore(lock);
    // An empty string is stored as an empty value. Removing a name that does not exist succeeds
    // here, unlike in DeleteEnvironmentVariable.
    if (value)
        Put(variables, name, value);
    else
        std::erase_if(variables, [name](const auto& v) { return v.first == name; });
    return true;
}

bool DeleteEnvironmentVariable(uint16_t handle, const char* name)
{
    if (ServiceFails(Gate::DeleteEnvironmentVariable))
        return false;
    if (!CheckCall(handle, ValidName(name)))
        return false;
    std::unique_lock<std::mutex> lock;
    return std::erase_if(LockedStore(lock), [name](const auto& v) { return v.first == name; }) > 0
           || HostFailure(ENOENT);
}

bool FindEnvironmentVariable(uint16_t handle, const char* name, char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::FindEnvironmentVariable))
        return false;
    if (!CheckCall(handle, ValidName(name) && buffer && size > 0))
        return false;
    std::unique_lock<std::mutex> lock;
    for (const auto& [n, value] : LockedStore(lock))
        if (n == name) {
            // With size 4 the value "HELLO" becomes "HEL" and a NUL, and the call still succeeds.
            size_t length = std::min<size_t>(value.size(), size - 1);
            std::memcpy(buffer, value.data(), length);
            buffer[length] = '\0';
            return true;
        }
    return HostFailure(ENOENT);
}

bool ReadEnvironment(uint16_t handle, char* buffer, uint32_t size)
{
    if (ServiceFails(Gate::ReadEnvironment))
        return false;
    if (!CheckCall(handle, buffer && size > 0))
        return false;
    std::unique_lock<std::mutex> lock;
    size_t used = 0;
    for (const auto& [name, value] : LockedStore(lock)) {
        size_t length = name.size() + 1 + value.size() + 1;
        // "A=1" takes 4 bytes with its NUL, so it needs a size of 5. The loop stops at the first
        // variable that does not fit, even if a later one would, so the block holds an unbroken
        // run from the start of the list.
        if (used + length + 1 > size) // the closing NUL must still fit
            break;
        std::memcpy(buffer + used, name.data(), name.size());
        buffer[used + name.size()] = '=';
        std::memcpy(buffer + used + name.size() + 1, value.c_str(), value.size() + 1);
        used += length;
    }
    // In bounds because the loop keeps used + 1 <= size, and CheckCall has refused a size of 0.
    buffer[used] = '\0';
    return true;
}

std::vector<std::string> EnvironmentForChild()
{
    std::vector<std::string> result;
    Variables variables;
    {
        // Copies the list so that the mutex is not held while the strings are built.
        std::unique_lock<std::mutex> lock;
        variables = LockedStore(lock);
    }
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    auto known = [&variables](const std::string& name) {
        return std::any_of(variables.begin(), variables.end(), [&name](const auto& v) { return v.first == name; });
    };
    // The store's variables win: a host entry is added only when its name is not in the list.
    for (char** host = environ; host && *host; ++host) {
        std::string entry = *host;
        std::string name = entry.substr(0, entry.find('='));
        // Other host variables, such as PATH, reach a child only if the store sets them. The
        // prefix test accepts "LC_ALL" but not the shorter "LC".
        bool passed = name == "TERM" || name == "HOME" || name == "USER" || name == "LANG" || name == "TZ"
                      || name.compare(0, 3, "LC_") == 0;
        // An entry without '=' is left out, since `name` would then be the whole entry.
        if (passed && entry.find('=') != std::string::npos && !known(name))
            result.push_back(entry);
    }
    return result;
}
