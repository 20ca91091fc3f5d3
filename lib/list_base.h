#pragma once
#include <cstdint>

#include "lib/section.h"
#include "lib/share_object.h"

class TListBase;

// A node of a TListBase: owns one payload object and compares and assigns
// through virtual operations. Typed nodes keep their payload (a class derived
// from TShareObject) in m_payload too, so that the base deletes it.
class TListBaseNode {
public:
    TListBaseNode();
    TListBaseNode(const void* data, int32_t size);
    TListBaseNode(const TListBaseNode& other);
    virtual ~TListBaseNode();
    TListBaseNode& operator=(const TListBaseNode&) = delete;

    virtual int Compare(const TListBaseNode& other) const = 0;
    virtual void Assign(const TListBaseNode& other) = 0;

    bool HasData() const { return m_hasData != 0; }
    // The payload's used size / data; 0 and null without a payload.
    int32_t GetSize() const;
    const char* GetData() const;
    void SetData(const void* data, int32_t size);

    TListBaseNode* GetNext() const { return m_next; }

protected:
    int32_t m_hasData;
    TShareObject* m_payload;

private:
    friend class TListBase;
    TListBaseNode* m_next;
};

// A singly linked list that owns its nodes (which come from the heap), locks
// itself with its own section "ListBase" and keeps a cursor that survives the
// removal of the current node. Operations that read a second list do not
// lock it; the caller keeps it unchanged meanwhile.
class TListBase {
public:
    TListBase();
    TListBase(const TListBase& other);
    virtual ~TListBase();
    TListBase& operator=(const TListBase& other);

    void Clear();
    void Assign(const TListBase& other);

    void AddFirst(TListBaseNode* node);
    void AddLast(TListBaseNode* node);
    // Into an empty list the node becomes the head; otherwise it goes after
    // the node at index, or after the last one when index is past it.
    void InsertAt(int32_t index, TListBaseNode* node);

    int32_t GetCount() const;
    bool IsEmpty() const { return m_head == nullptr; }
    TListBaseNode* GetNode(int32_t index) const;
    TListBaseNode* GetHead() const { return m_head; }
    TListBaseNode* GetCurrentNode() const { return m_current; }

    // Cursor moves; each returns whether there is a current node afterwards.
    bool GotoFirst();
    bool GotoNext();
    bool GotoPrev();
    bool GotoLast();
    bool GotoIndex(int32_t index);
    int32_t GetCurrentIndex();

    // Makes the first node equal to key current; false when there is none.
    bool Find(const TListBaseNode& key);

    // Unlinks the first node and hands it to the caller; null when empty.
    TListBaseNode* TakeFirst();
    // Each returns 1 when a node was removed, else 0.
    int RemoveFirst();
    int RemoveLast();
    int RemoveCurrent();
    int RemoveAt(int32_t index);

    // The target takes the value's contents; 1 when the target exists.
    int UpdateCurrent(const TListBaseNode& value);
    int UpdateAt(int32_t index, const TListBaseNode& value);

    // Node pairs in order; on an equal common part the longer list is the
    // greater.
    int Compare(const TListBase& other) const;

    // This list becomes a combination of a and b (clones, by Compare).
    void SetConcat(const TListBase& a, const TListBase& b);
    void SetIntersection(const TListBase& a, const TListBase& b);
    void SetUnion(const TListBase& a, const TListBase& b);
    void SetSymmetricDifference(const TListBase& a, const TListBase& b);

    void Reverse();
    // Keeps each node only when no node kept before it is equal.
    void RemoveDuplicates();

    virtual TListBaseNode* CloneNode(const TListBaseNode& node) const = 0;
    // Removes the last node without taking the lock.
    virtual void DropLast();
    virtual void OnAdd(TListBaseNode* node);
    virtual void OnRemove(TListBaseNode* node);
    virtual void OnUpdate(TListBaseNode* node);

protected:
    // The four pointers become null; nothing is deleted.
    void ResetFields();
    TSection& Lock() const { return m_lock; }

private:
    enum class SetKind { kConcat, kIntersection, kUnion, kSymmetricDifference };
    void BuildSet(SetKind kind, const TListBase& a, const TListBase& b);
    // Clones of the source's nodes, made by `cloner`, as an unlinked chain.
    static TListBaseNode* CloneChain(const TListBase& source, const TListBase& cloner);
    TListBaseNode* FindPredecessor(TListBaseNode* node) const;
    void Unlink(TListBaseNode* node, TListBaseNode* predecessor);
    void RemoveNode(TListBaseNode* node, TListBaseNode* predecessor);

    TListBaseNode* m_resume;
    TListBaseNode* m_head;
    TListBaseNode* m_current;
    TListBaseNode* m_prev;
    mutable TSection m_lock;
};
