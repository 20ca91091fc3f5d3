/*
 * Keeps a byte buffer that several objects share by a reference count until one of them needs its
 * own. The count, the used size and the capacity stand in a header directly before the bytes;
 * m_block points to the header and m_data to the bytes. Each object's lock guards its own two
 * pointers, while the atomic count works across objects. Methods call each other with the lock
 * held, which relies on a section that its holder may enter again. Code that changes the bytes in
 * place has to call MakeUnique first, or the other owners see the change.
 */
#include "lib/share_object.h"

#include <cstring>
#include <new>

namespace {

const char g_emptyData[1] = "";

char* DataOf(TShareBlock* block)
{
    return reinterpret_cast<char*>(block) + sizeof(TShareBlock);
}

// Whether `data` points into the bytes of `block`.
bool PointsInto(const void* data, TShareBlock* block)
{
    if (!block)
        return false;
    // Compared as numbers, since C++ leaves the order of pointers into different objects
    // unspecified.
    auto address = reinterpret_cast<uintptr_t>(data);
    auto start = reinterpret_cast<uintptr_t>(DataOf(block));
    return address >= start && address < start + static_cast<uintptr_t>(block->m_capacity);
}

} // namespace

TShareObject::TShareObject()
    : m_allocHook(nullptr), m_data(nullptr), m_block(nullptr), m_lock("ShareObj")
{
}

TShareObject::TShareObject(const void* data, int32_t size)
    : TShareObject()
{
    SetData(data, size);
}

TShareObject::TShareObject(const TShareObject& other)
    : TShareObject()
{
    // Keeps the other object from releasing its block between the read of the pointer and the
    // raised count.
    TSectionLock otherLock(other.m_lock);
    m_data = other.m_data;
    m_block = other.m_block;
    if (m_block)
        m_block->m_count.fetch_add(1, std::memory_order_relaxed);
}

TShareObject::~TShareObject()
{
    TSectionLock lock(m_lock);
    Release();
}

void TShareObject::ResetFields()
{
    m_allocHook = nullptr;
    m_data = nullptr;
    m_block = nullptr;
}

TShareBlock* TShareObject::AllocBlock(int32_t n)
{
    // Blocks from the hook end in FreeBlock too, so they must come from ::operator new with the
    // header in front.
    if (m_allocHook)
        return m_allocHook(this, n);
    void* memory = ::operator new(sizeof(TShareBlock) + static_cast<size_t>(n));
    return new (memory) TShareBlock{};
}

// Overwrites m_block without lowering the old count: the caller must have released the old block
// or kept its pointer.
void TShareObject::NewBlock(int32_t n)
{
    TSectionLock lock(m_lock);
    if (n <= 0) {
        // The hook stays: it belongs to the derived class, not to the block.
        m_data = nullptr;
        m_block = nullptr;
        return;
    }
    InstallBlock(AllocBlock(n), n);
}

void TShareObject::AdoptBlock(TShareBlock* block, int32_t n)
{
    TSectionLock lock(m_lock);
    InstallBlock(block, n);
}

void TShareObject::InstallBlock(TShareBlock* block, int32_t n)
{
    block->m_count.store(1, std::memory_order_relaxed);
    block->m_used = n;
    block->m_capacity = n;
    m_block = block;
    m_data = DataOf(block);
}

void TShareObject::FreeBlock(TShareBlock* block)
{
    block->~TShareBlock();
    ::operator delete(block);
}

void TShareObject::ReleaseBlock(TShareBlock* block)
{
    // fetch_sub gives the count before the decrease, so 1 marks the last owner. The
    // acquire-release order makes the other owners' accesses finish before the block is freed.
    if (block && block->m_count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        FreeBlock(block);
}

void TShareObject::Release()
{
    TSectionLock lock(m_lock);
    TShareBlock* block = m_block;
    m_data = nullptr;
    m_block = nullptr;
    ReleaseBlock(block);
}

void TShareObject::ReleaseIfFilled()
{
    TSectionLock lock(m_lock);
    if (m_block && m_block->m_used != 0 && m_block->m_count.load(std::memory_order_acquire) >= 0)
        Release();
}

void TShareObject::MakeUnique()
{
    TSectionLock lock(m_lock);
    if (!m_block || m_block->m_count.load(std::memory_order_acquire) <= 1)
        return;
    // Saved because NewBlock replaces both pointers; this object's share is given up only after
    // the copy. The new block is just as large as the used bytes.
    TShareBlock* shared = m_block;
    const char* sharedData = m_data;
    int32_t used = shared->m_used;
    NewBlock(used);
    if (used > 0)
        std::memcpy(m_data, sharedData, static_cast<size_t>(used));
    ReleaseBlock(shared);
}

void TShareObject::Resize(int32_t n)
{
    TSectionLock lock(m_lock);
    if (n <= 0) {
        Release();
        return;
    }
    // An unshared block of capacity 100 is kept for n = 40, with its bytes and m_used unchanged.
    // Otherwise the new block does not take over the old content.
    if (m_block && m_block->m_count.load(std::memory_order_acquire) <= 1 && m_block->m_capacity >= n)
        return;
    Release();
    NewBlock(n);
}

void TShareObject::SetData(const void* data, int32_t size)
{
    TSectionLock lock(m_lock);
    if (size <= 0 || !data) {
        Release();
        return;
    }
    if (PointsInto(data, m_block)) {
        // The source is this object's own block: keep it until it is copied.
        TShareBlock* old = m_block;
        NewBlock(size);
        std::memcpy(m_data, data, static_cast<size_t>(size));
        ReleaseBlock(old);
        return;
    }
    Resize(size);
    std::memcpy(m_data, data, static_cast<size_t>(size));
    // Needed when Resize kept a larger block, whose m_used still tells the old size.
    m_block->m_used = size;
}

void TShareObject::Replace(const void* data, int32_t size)
{
    SetData(data, size);
}

int32_t TShareObject::GetSize() const
{
    TSectionLock lock(m_lock);
    return m_block ? m_block->m_used : 0;
}

const char* TShareObject::GetData() const
{
    return m_data ? m_data : g_emptyData;
}

int32_t TShareObject::GetShareCount() const
{
    TSectionLock lock(m_lock);
    return m_block ? m_block->m_count.load(std::memory_order_acquire) : 0;
}

void TShareObject::Assign(const TShareObject& other)
{
    TSectionLock otherLock(other.m_lock);
    TSectionLock lock(m_lock);
    // Also covers self-assignment, where Release could free the very block to be shared.
    if (m_data == other.m_data)
        return;
    Release();
    m_data = other.m_data;
    m_block = other.m_block;
    if (m_block)
        m_block->m_count.fetch_add(1, std::memory_order_relaxed);
}

TShareObject& TShareObject::operator=(const TShareObject& other)
{
    Assign(other);
    return *this;
}

int TShareObject::Compare(const TShareObject& other) const
{
    TSectionLock otherLock(other.m_lock);
    TSectionLock lock(m_lock);
    int32_t size = m_block ? m_block->m_used : 0;
    int32_t otherSize = other.m_block ? other.m_block->m_used : 0;
    // The common length is compared first and the size decides a tie: "ab" against "abc" agrees
    // over 2 bytes and gives -1. memcmp takes bytes as unsigned, so 0x80 sorts after 'z'.
    int32_t common = size < otherSize ? size : otherSize;
    if (common > 0) {
        int result = std::memcmp(m_data, other.m_data, static_cast<size_t>(common));
        if (result != 0)
            return result < 0 ? -1 : 1;
    }
    if (size == otherSize)
        return 0;
    return size > otherSize ? 1 : -1;
}
