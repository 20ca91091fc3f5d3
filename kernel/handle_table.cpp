#include "kernel/handle_table.h"
#include "kernel/handles.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct Entry {
    HandleType type = HandleType::kOther;
    std::shared_ptr<void> object; // null: the slot is free
};

constexpr uint32_t kSlots = 0x10000;
constexpr size_t kFirstSlots = 64;

// The entries grow as slots are first handed out (round-robin reaches them
// in order), so a program that uses few handles touches little memory.
struct Table {
    // Lookups, which every service makes, share it; they never wait for one another.
    std::shared_mutex mutex;
    std::vector<Entry> entries;
    uint32_t next = 1; // slots are handed out round-robin so a freed handle is not reused at once
    int used = 0;
};

Table& GetTable()
{
    static Table* table = new Table; // never destroyed: handles may be freed during exit
    return *table;
}

} // namespace

uint16_t NewHandle(HandleType type, std::shared_ptr<void> object)
{
    if (!object)
        return 0;
    Table& t = GetTable();
    std::lock_guard<std::shared_mutex> lock(t.mutex);
    for (uint32_t tries = 1; tries < kSlots; ++tries) {
        uint32_t slot = t.next;
        t.next = t.next + 1 < kSlots ? t.next + 1 : 1;
        if (slot >= t.entries.size())
            t.entries.resize(std::min<size_t>(kSlots, std::max(kFirstSlots, 2 * t.entries.size())));
        if (!t.entries[slot].object) {
            t.entries[slot].type = type;
            t.entries[slot].object = std::move(object);
            ++t.used;
            return static_cast<uint16_t>(slot);
        }
    }
    return 0;
}

std::shared_ptr<void> FindHandle(uint16_t handle, HandleType type)
{
    Table& t = GetTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    if (handle == 0 || handle >= t.entries.size())
        return nullptr;
    const Entry& e = t.entries[handle];
    if (!e.object || e.type != type)
        return nullptr;
    return e.object;
}

std::shared_ptr<void> FreeHandle(uint16_t handle, HandleType type)
{
    Table& t = GetTable();
    std::lock_guard<std::shared_mutex> lock(t.mutex);
    if (handle == 0 || handle >= t.entries.size())
        return nullptr;
    Entry& e = t.entries[handle];
    if (!e.object || e.type != type)
        return nullptr;
    --t.used;
    return std::move(e.object);
}

int CountHandles()
{
    Table& t = GetTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    return t.used;
}
