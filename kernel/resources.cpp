#include "kernel/resources.h"
#include "kernel/resource_registry.h"

#include "kernel/service_call.h"

#include <cerrno>

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Resource {
    const void* data;
    uint32_t size;
};

struct Table {
    std::mutex mutex;
    std::map<std::pair<uint32_t, uint32_t>, Resource> resources;
};

// Built on first use, since registrations run from other static initialisers.
Table& Resources()
{
    static Table* table = new Table;
    return *table;
}

} // namespace

void RegisterResource(uint32_t type, uint32_t id, const void* data, uint32_t size)
{
    Table& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.resources[{type, id}] = Resource{data, size};
}

bool GetResource(uint32_t module, uint32_t type, uint32_t id, const void*& data, uint32_t& size)
{
    if (ServiceFails(Gate::GetResource))
        return false;
    if (module != 0)
        return HostFailure(ENOENT);
    Table& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.resources.find({type, id});
    if (it == t.resources.end())
        return HostFailure(ENOENT);
    data = it->second.data;
    size = it->second.size;
    return true;
}
