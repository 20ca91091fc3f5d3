#include "kernel/resources.h"
#include "kernel/resource_registry.h"

#include "kernel/service_call.h"

#include <cerrno>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Resource {
    uint32_t type;
    uint32_t id;
    const void* data;
    uint32_t size;
};

// Registrations are appended, hundreds of them while the program starts, and
// sorted once when a lookup first needs them: cheaper than a tree insert each.
struct Table {
    std::mutex mutex;
    std::vector<Resource> resources;
    bool sorted = true;

    void Sort()
    {
        if (sorted)
            return;
        auto key = [](const Resource& r) { return std::make_pair(r.type, r.id); };
        // Stable, so that of one type and id the last registration comes last
        // and stays.
        std::stable_sort(resources.begin(), resources.end(),
                         [&key](const Resource& a, const Resource& b) { return key(a) < key(b); });
        auto last = std::unique(resources.rbegin(), resources.rend(),
                                [&key](const Resource& a, const Resource& b) { return key(a) == key(b); });
        resources.erase(resources.begin(), last.base());
        sorted = true;
    }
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
    t.resources.push_back(Resource{type, id, data, size});
    t.sorted = false;
}

bool GetResource(uint32_t module, uint32_t type, uint32_t id, const void*& data, uint32_t& size)
{
    if (ServiceFails(Gate::GetResource))
        return false;
    if (module != 0)
        return HostFailure(ENOENT);
    Table& t = Resources();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.Sort();
    auto it = std::lower_bound(t.resources.begin(), t.resources.end(), std::make_pair(type, id),
                               [](const Resource& r, const std::pair<uint32_t, uint32_t>& key) {
                                   return std::make_pair(r.type, r.id) < key;
                               });
    if (it == t.resources.end() || it->type != type || it->id != id)
        return HostFailure(ENOENT);
    data = it->data;
    size = it->size;
    return true;
}
