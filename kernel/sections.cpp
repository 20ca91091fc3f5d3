#include "kernel/sections.h"

#include "kernel/service_call.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <mutex>
#include <new>

// Sections live in chunks that are never freed, so a handle (index + 1) finds
// its section without a lock. Chunk k holds 64 << k sections, so a program
// with few sections touches little memory. Deleted sections go to a free list
// and are reused. All state here is constant-initialised, so sections work
// during static construction of any other file.

namespace {

struct Section {
    std::atomic<uint32_t> state; // 0 free, 1 held, 2 held and waited for
    std::atomic<uint32_t> owner; // thread id of the holder, 0 when free
    uint32_t depth;              // enters by the holder not yet left
    std::atomic<bool> live;
    uint32_t nextFree;           // handle of the next free section
};

constexpr unsigned kFirstChunkBits = 6;
constexpr unsigned kChunkCount = 33 - kFirstChunkBits; // enough for every 32-bit index

// Where index `index` lives: its chunk, and its place in the chunk.
void Locate(uint32_t index, unsigned& chunk, uint64_t& place)
{
    uint64_t shifted = uint64_t{index} + (uint64_t{1} << kFirstChunkBits);
    unsigned bits = static_cast<unsigned>(std::bit_width(shifted)) - 1;
    chunk = bits - kFirstChunkBits;
    place = shifted - (uint64_t{1} << bits);
}

std::atomic<Section*> g_chunks[kChunkCount];
std::mutex g_createMutex;
uint32_t g_freeHead;  // handle of the first free section, 0 when none
uint32_t g_nextIndex; // first index never handed out
std::atomic<uint32_t> g_threadIds{0};

uint32_t CurrentThreadId()
{
    thread_local uint32_t id = 0;
    if (id == 0)
        id = g_threadIds.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

inline Section* SlotOf(uint32_t handle)
{
    unsigned chunk;
    uint64_t place;
    Locate(handle - 1, chunk, place);
    Section* sections = g_chunks[chunk].load(std::memory_order_acquire);
    return sections ? &sections[place] : nullptr;
}

// The live section behind `handle`, or null. Small enough to be inlined into
// the enter and leave, whose uncontended path is then a few instructions and
// one atomic exchange.
inline Section* LiveSection(uint32_t handle)
{
    Section* section = handle == 0 ? nullptr : SlotOf(handle);
    return section && section->live.load(std::memory_order_acquire) ? section : nullptr;
}

bool NewSection(uint32_t& handle)
{
    std::lock_guard<std::mutex> guard(g_createMutex);
    uint32_t found = g_freeHead;
    Section* section;
    if (found != 0) {
        section = SlotOf(found);
        g_freeHead = section->nextFree;
    } else {
        if (g_nextIndex == 0xFFFFFFFFu)
            return HostFailure(ENFILE);
        uint32_t index = g_nextIndex;
        unsigned chunkIndex;
        uint64_t place;
        Locate(index, chunkIndex, place);
        std::atomic<Section*>& chunk = g_chunks[chunkIndex];
        if (!chunk.load(std::memory_order_relaxed)) {
            Section* fresh = new (std::nothrow) Section[size_t{1} << (kFirstChunkBits + chunkIndex)]();
            if (!fresh)
                return HostFailure(ENOMEM);
            chunk.store(fresh, std::memory_order_release);
        }
        section = &chunk.load(std::memory_order_relaxed)[place];
        ++g_nextIndex;
        found = index + 1;
    }
    section->state.store(0, std::memory_order_relaxed);
    section->owner.store(0, std::memory_order_relaxed);
    section->depth = 0;
    section->nextFree = 0;
    section->live.store(true, std::memory_order_release);
    handle = found;
    return true;
}

} // namespace

bool CreateSection(uint32_t& handle)
{
    if (ServiceFails(Gate::CreateSection))
        return false;
    return NewSection(handle);
}

bool CreateNamedSection(const char* /*name*/, uint32_t& handle)
{
    if (ServiceFails(Gate::CreateNamedSection))
        return false;
    return NewSection(handle);
}

bool DeleteSection(uint32_t handle)
{
    if (ServiceFails(Gate::DeleteSection))
        return false;
    std::lock_guard<std::mutex> guard(g_createMutex);
    Section* section = LiveSection(handle);
    if (!section)
        return HostFailure(EBADF);
    section->live.store(false, std::memory_order_release);
    section->nextFree = g_freeHead;
    g_freeHead = handle;
    return true;
}

bool EnterSection(uint32_t handle)
{
    if (ServiceFails(Gate::EnterSection))
        return false;
    Section* section = LiveSection(handle);
    if (!section)
        return HostFailure(EBADF);
    uint32_t self = CurrentThreadId();
    // Only this thread ever stores its own id, so a stale read cannot match.
    if (section->owner.load(std::memory_order_relaxed) == self) {
        ++section->depth;
        return true;
    }
    uint32_t seen = 0;
    if (!section->state.compare_exchange_strong(seen, 1, std::memory_order_acquire)) {
        // Contended: mark the section waited for and sleep until it is left.
        if (seen != 2)
            seen = section->state.exchange(2, std::memory_order_acquire);
        while (seen != 0) {
            section->state.wait(2, std::memory_order_relaxed);
            seen = section->state.exchange(2, std::memory_order_acquire);
        }
    }
    section->owner.store(self, std::memory_order_relaxed);
    section->depth = 1;
    return true;
}

bool LeaveSection(uint32_t handle)
{
    if (ServiceFails(Gate::LeaveSection))
        return false;
    Section* section = LiveSection(handle);
    if (!section)
        return HostFailure(EBADF);
    if (section->owner.load(std::memory_order_relaxed) != CurrentThreadId())
        return HostFailure(EPERM);
    if (--section->depth > 0)
        return true;
    section->owner.store(0, std::memory_order_relaxed);
    if (section->state.exchange(0, std::memory_order_release) == 2)
        section->state.notify_one();
    return true;
}
