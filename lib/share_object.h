#pragma once
#include <atomic>
#include <cstdint>

#include "lib/section.h"

class TShareObject;

// Header of a shared block; the data follows it directly. A derived class may
// make its own record the block by deriving the record from this header.
struct TShareBlock {
    std::atomic<int32_t> m_count; // objects that refer to the block
    int32_t m_used;               // data bytes in use
    int32_t m_capacity;           // data bytes allocated
};

// Allocates a block of at least sizeof(TShareBlock) + size bytes; the caller
// fills the header.
using TShareAllocHook = TShareBlock* (*)(TShareObject* object, int32_t size);

// A reference-counted, copy-on-write heap block. Copies share the block; the
// first write through a sharer gives it a private copy. Each object takes its
// own lock (a recursive section "ShareObj") around every operation; sharers
// hold different locks, so the count changes atomically.
class TShareObject {
public:
    TShareObject();
    TShareObject(const void* data, int32_t size);
    TShareObject(const TShareObject& other);
    virtual ~TShareObject();

    // Compares the used bytes as unsigned values; on an equal common part
    // the longer object is the greater. No block counts as size 0.
    virtual int Compare(const TShareObject& other) const;

    TShareObject& operator=(const TShareObject& other);
    void Assign(const TShareObject& other);

    bool operator==(const TShareObject& other) const { return Compare(other) == 0; }
    bool operator!=(const TShareObject& other) const { return Compare(other) != 0; }
    bool operator>(const TShareObject& other) const { return Compare(other) > 0; }
    bool operator<(const TShareObject& other) const { return Compare(other) < 0; }
    bool operator>=(const TShareObject& other) const { return Compare(other) >= 0; }
    bool operator<=(const TShareObject& other) const { return Compare(other) <= 0; }

    // Used size, 0 without a block.
    int32_t GetSize() const;
    // The data, or a static empty byte string without a block; never null.
    // Takes no lock.
    const char* GetData() const;

    // Replaces the contents by a copy of `size` bytes (size 0: no block).
    // `data` may point into this object's own block.
    void SetData(const void* data, int32_t size);
    void Replace(const void* data, int32_t size);

    // Gives up the block (freed when this was the last sharer).
    void Release();
    // Release only when there is a filled block.
    void ReleaseIfFilled();
    // Makes the block private: a shared one is copied (capacity = used size).
    void MakeUnique();
    // Ensures a private block of at least n bytes; contents are not kept
    // unless a private block with enough capacity is reused. n = 0: no block.
    void Resize(int32_t n);

    // Reference count of the block, 0 without one (tests and diagnostics).
    int32_t GetShareCount() const;

protected:
    // Frees a block whose count reached 0: the default deletes it. A class
    // that overrides it releases its block in its own destructor, since the
    // base destructor can only reach the default.
    virtual void FreeBlock(TShareBlock* block);

    // Hook, data and block pointers become null; nothing is released.
    void ResetFields();
    // A new block of n data bytes from the hook or the heap; header unset.
    TShareBlock* AllocBlock(int32_t n);
    // n > 0: a new private block of n bytes (used = capacity = n) becomes the
    // object's block; the previous block is neither released nor touched.
    // n = 0: ResetFields.
    void NewBlock(int32_t n);
    // The same with a block of n data bytes that the caller made (its header
    // unset), such as a record built with its fields.
    void AdoptBlock(TShareBlock* block, int32_t n);
    // Drops one reference of `block` (null is ignored); own fields untouched.
    void ReleaseBlock(TShareBlock* block);

    // The writable data of the object's private block (after MakeUnique,
    // Resize or NewBlock).
    char* MutableData() { return m_data; }
    TShareBlock* Block() const { return m_block; }
    TSection& Lock() const { return m_lock; }
    // The same for another object, which may be of another derived class.
    static TShareBlock* BlockOf(const TShareObject& object) { return object.m_block; }
    static TSection& LockOf(const TShareObject& object) { return object.m_lock; }

    TShareAllocHook m_allocHook;

private:
    // AdoptBlock with the lock already held.
    void InstallBlock(TShareBlock* block, int32_t n);

    char* m_data;
    TShareBlock* m_block;
    mutable TSection m_lock;
};
