/*
 * Keeps heap nodes in a singly linked chain and moves a cursor along it. The locking methods take
 * the list's own section and then work on m_head, m_current, m_prev and m_resume. A single node is
 * removed through Unlink, which repairs the cursor, and then OnRemove and the delete follow. When
 * the current node goes, m_resume remembers its successor, so at most one of m_current and
 * m_resume is set at a time. Locking methods call one another with the section held, so it must
 * let the same thread enter again.
 */
#include "lib/list_base.h"

#include <algorithm>
#include <numeric>
#include <vector>

TListBaseNode::TListBaseNode()
    : m_hasData(0), m_payload(nullptr), m_next(nullptr)
{
}

TListBaseNode::TListBaseNode(const void* data, int32_t size)
    : m_hasData(1), m_payload(new TShareObject(data, size)), m_next(nullptr)
{
}

// The copy owns a new payload made as a plain TShareObject, even when the source's is of a derived
// class, and it stands unlinked. A source without a payload still gives the copy a default-built
// object, so HasData is true for it.
TListBaseNode::TListBaseNode(const TListBaseNode& other)
    : m_hasData(1), m_payload(other.m_payload ? new TShareObject(*other.m_payload) : new TShareObject()), m_next(nullptr)
{
}

// Frees the payload but not the successor, so deleting one node leaves the rest of the chain
// alive.
TListBaseNode::~TListBaseNode()
{
    delete m_payload;
}

int32_t TListBaseNode::GetSize() const
{
    return m_payload ? m_payload->GetSize() : 0;
}

const char* TListBaseNode::GetData() const
{
    return m_payload ? m_payload->GetData() : nullptr;
}

void TListBaseNode::SetData(const void* data, int32_t size)
{
    if (m_payload)
        m_payload->Replace(data, size);
    else
        m_payload = new TShareObject(data, size);
    m_hasData = 1;
}

TListBase::TListBase()
    : m_resume(nullptr), m_head(nullptr), m_current(nullptr), m_prev(nullptr), m_lock("ListBase")
{
}

TListBase::TListBase(const TListBase& other)
    : TListBase()
{
    TSectionLock lock(m_lock);
    // CloneNode is pure virtual and the derived part of this object does not exist yet, so the
    // source makes the clones.
    m_head = CloneChain(other, other);
}

// The derived part is gone by now, so Clear reaches the empty OnRemove of this class. A derived
// class that needs its own hook for the remaining nodes has to call Clear in its own destructor.
TListBase::~TListBase()
{
    Clear();
}

TListBase& TListBase::operator=(const TListBase& other)
{
    Assign(other);
    return *this;
}

void TListBase::ResetFields()
{
    m_resume = nullptr;
    m_head = nullptr;
    m_current = nullptr;
    m_prev = nullptr;
}

void TListBase::Clear()
{
    TSectionLock lock(m_lock);
    TListBaseNode* node = m_head;
    // The fields are emptied before the nodes go, so an OnRemove that looks at the list finds it
    // empty instead of reaching deleted nodes.
    ResetFields();
    while (node) {
        TListBaseNode* next = node->m_next;
        node->m_next = nullptr;
        OnRemove(node);
        delete node;
        node = next;
    }
}

TListBaseNode* TListBase::CloneChain(const TListBase& source, const TListBase& cloner)
{
    TListBaseNode* first = nullptr;
    // Holds the address of the pointer to fill next, at first the local head and then the m_next
    // of the newest clone, so the first node needs no special case.
    TListBaseNode** tail = &first;
    for (TListBaseNode* node = source.m_head; node; node = node->m_next) {
        *tail = cloner.CloneNode(*node);
        (*tail)->m_next = nullptr;
        tail = &(*tail)->m_next;
    }
    return first;
}

void TListBase::Assign(const TListBase& other)
{
    // Without this test a list assigned to itself would be cleared before it was copied.
    if (&other == this)
        return;
    TSectionLock lock(m_lock);
    Clear();
    m_head = CloneChain(other, *this);
}

void TListBase::AddFirst(TListBaseNode* node)
{
    if (!node)
        return;
    TSectionLock lock(m_lock);
    node->m_next = m_head;
    m_head = node;
    OnAdd(node);
}

// No pointer to the last node is kept, so each call walks the whole chain, and filling a long list
// this way takes quadratic time.
void TListBase::AddLast(TListBaseNode* node)
{
    if (!node)
        return;
    TSectionLock lock(m_lock);
    node->m_next = nullptr;
    if (!m_head) {
        m_head = node;
    } else {
        TListBaseNode* last = m_head;
        while (last->m_next)
            last = last->m_next;
        last->m_next = node;
    }
    OnAdd(node);
}

// With A, B, C and index 1 the result is A, B, X, C. Index 0 and negative ones both place the node
// after A, since the loop does not run; AddFirst is the way to put a node before an existing head.
void TListBase::InsertAt(int32_t index, TListBaseNode* node)
{
    if (!node)
        return;
    TSectionLock lock(m_lock);
    if (!m_head) {
        node->m_next = nullptr;
        m_head = node;
    } else {
        TListBaseNode* after = m_head;
        for (int32_t i = 0; i < index && after->m_next; ++i)
            after = after->m_next;
        node->m_next = after->m_next;
        after->m_next = node;
    }
    OnAdd(node);
}

int32_t TListBase::GetCount() const
{
    TSectionLock lock(m_lock);
    int32_t count = 0;
    for (TListBaseNode* node = m_head; node; node = node->m_next)
        ++count;
    return count;
}

// The section covers only the walk. The returned node still belongs to the list, and the pointer
// is good only until that node is removed.
TListBaseNode* TListBase::GetNode(int32_t index) const
{
    TSectionLock lock(m_lock);
    if (index < 0)
        return nullptr;
    TListBaseNode* node = m_head;
    for (int32_t i = 0; node && i < index; ++i)
        node = node->m_next;
    return node;
}

bool TListBase::GotoFirst()
{
    TSectionLock lock(m_lock);
    m_current = m_head;
    m_prev = nullptr;
    m_resume = nullptr;
    return m_current != nullptr;
}

// After a removal the cursor continues at m_resume. In A, B, C with B current, RemoveCurrent
// leaves no current node and C as m_resume, and this call then makes C current, so a loop that
// removes as it goes skips nothing.
bool TListBase::GotoNext()
{
    TSectionLock lock(m_lock);
    if (m_current) {
        m_prev = m_current;
        m_current = m_current->m_next;
    } else if (m_resume) {
        m_current = m_resume;
        m_resume = nullptr;
        m_prev = nullptr;
    }
    return m_current != nullptr;
}

TListBaseNode* TListBase::FindPredecessor(TListBaseNode* node) const
{
    TListBaseNode* before = nullptr;
    for (TListBaseNode* walk = m_head; walk && walk != node; walk = walk->m_next)
        before = walk;
    return before;
}

bool TListBase::GotoPrev()
{
    TSectionLock lock(m_lock);
    m_resume = nullptr;
    if (!m_current) {
        return GotoLast();
    }
    // The cached predecessor counts only while it still points at the current node. An insertion
    // between the two makes it stale, and then the chain is walked.
    if (m_prev && m_prev->m_next == m_current) {
        m_current = m_prev;
        m_prev = nullptr;
    } else {
        // One walk finds the predecessor and caches the one before it.
        TListBaseNode* before = nullptr;
        TListBaseNode* walk = nullptr;
        for (TListBaseNode* node = m_head; node && node != m_current; node = node->m_next) {
            before = walk;
            walk = node;
        }
        // In A, B, C, D with D current, walk ends at C and before at B, so the next step back
        // needs no walk. From the head both are null and there is no current node afterwards.
        m_current = walk;
        m_prev = walk ? before : nullptr;
    }
    return m_current != nullptr;
}

bool TListBase::GotoLast()
{
    TSectionLock lock(m_lock);
    m_resume = nullptr;
    m_prev = nullptr;
    m_current = m_head;
    while (m_current && m_current->m_next) {
        m_prev = m_current;
        m_current = m_current->m_next;
    }
    return m_current != nullptr;
}

bool TListBase::GotoIndex(int32_t index)
{
    TSectionLock lock(m_lock);
    m_resume = nullptr;
    m_prev = nullptr;
    m_current = GetNode(index);
    return m_current != nullptr;
}

int32_t TListBase::GetCurrentIndex()
{
    TSectionLock lock(m_lock);
    // After a removal the successor becomes current here, so this call can move the cursor, and a
    // following GotoNext goes to the node behind it. The result 0 stands for the head and also for
    // no current node.
    if (!m_current && m_resume) {
        m_current = m_resume;
        m_resume = nullptr;
    }
    if (!m_current)
        return 0;
    int32_t index = 0;
    for (TListBaseNode* node = m_head; node && node != m_current; node = node->m_next)
        ++index;
    return index;
}

bool TListBase::Find(const TListBaseNode& key)
{
    TSectionLock lock(m_lock);
    m_resume = nullptr;
    m_prev = nullptr;
    // m_prev trails one node behind, so a match leaves the predecessor cached for GotoPrev and
    // RemoveCurrent.
    for (m_current = m_head; m_current; m_current = m_current->m_next) {
        if (m_current->Compare(key) == 0)
            break;
        m_prev = m_current;
    }
    if (!m_current)
        m_prev = nullptr;
    return m_current != nullptr;
}

// The predecessor must be the node directly before, or null for the head; with any other the chain
// would lose nodes or keep the removed one. The caller holds the section where one is needed. The
// node's own link is cleared last, because the steps before still read it.
void TListBase::Unlink(TListBaseNode* node, TListBaseNode* predecessor)
{
    if (predecessor)
        predecessor->m_next = node->m_next;
    else
        m_head = node->m_next;
    if (node == m_current) {
        m_resume = node->m_next;
        m_current = nullptr;
    }
    // A resume node that goes is replaced by its successor, never left dangling.
    if (node == m_resume)
        m_resume = node->m_next;
    if (node == m_prev)
        m_prev = nullptr;
    node->m_next = nullptr;
}

void TListBase::RemoveNode(TListBaseNode* node, TListBaseNode* predecessor)
{
    Unlink(node, predecessor);
    OnRemove(node);
    delete node;
}

TListBaseNode* TListBase::TakeFirst()
{
    TSectionLock lock(m_lock);
    TListBaseNode* node = m_head;
    if (!node)
        return nullptr;
    Unlink(node, nullptr);
    // The hook runs although the node lives on; from here the caller owns it and has to delete it.
    OnRemove(node);
    return node;
}

int TListBase::RemoveFirst()
{
    TSectionLock lock(m_lock);
    if (!m_head)
        return 0;
    RemoveNode(m_head, nullptr);
    return 1;
}

void TListBase::DropLast()
{
    if (!m_head)
        return;
    TListBaseNode* before = nullptr;
    TListBaseNode* last = m_head;
    while (last->m_next) {
        before = last;
        last = last->m_next;
    }
    RemoveNode(last, before);
}

int TListBase::RemoveLast()
{
    TSectionLock lock(m_lock);
    if (!m_head)
        return 0;
    DropLast();
    return 1;
}

int TListBase::RemoveCurrent()
{
    TSectionLock lock(m_lock);
    if (!m_current)
        return 0;
    // For the head FindPredecessor gives null, which Unlink takes as the order to move m_head.
    TListBaseNode* before = m_prev && m_prev->m_next == m_current ? m_prev : FindPredecessor(m_current);
    RemoveNode(m_current, before);
    return 1;
}

int TListBase::RemoveAt(int32_t index)
{
    TSectionLock lock(m_lock);
    if (index < 0 || !m_head)
        return 0;
    TListBaseNode* before = nullptr;
    TListBaseNode* node = m_head;
    // With two nodes and index 2 the loop ends on null, and nothing is removed.
    for (int32_t i = 0; node && i < index; ++i) {
        before = node;
        node = node->m_next;
    }
    if (!node)
        return 0;
    RemoveNode(node, before);
    return 1;
}

int TListBase::UpdateCurrent(const TListBaseNode& value)
{
    TSectionLock lock(m_lock);
    if (!m_current)
        return 0;
    // Only the contents change; the node keeps its place, so the links and the cursor stay valid.
    m_current->Assign(value);
    OnUpdate(m_current);
    return 1;
}

int TListBase::UpdateAt(int32_t index, const TListBaseNode& value)
{
    TSectionLock lock(m_lock);
    TListBaseNode* node = GetNode(index);
    if (!node)
        return 0;
    node->Assign(value);
    OnUpdate(node);
    return 1;
}

int TListBase::Compare(const TListBase& other) const
{
    TSectionLock lock(m_lock);
    if (&other == this)
        return 0;
    TListBaseNode* mine = m_head;
    TListBaseNode* theirs = other.m_head;
    // The first unequal pair decides, whatever the lengths: with nodes compared as numbers, 1, 3
    // is greater than 1, 2, 9.
    for (; mine && theirs; mine = mine->m_next, theirs = theirs->m_next) {
        int result = mine->Compare(*theirs);
        if (result != 0)
            return result;
    }
    // On an equal common part the longer list is the greater, as an empty
    // list is ordered before any other.
    if (mine)
        return 1;
    return theirs ? -1 : 0;
}

namespace {

bool Contains(const TListBaseNode* head, const TListBaseNode& key)
{
    for (const TListBaseNode* node = head; node; node = node->GetNext())
        if (node->Compare(key) == 0)
            return true;
    return false;
}

} // namespace

// With a = 1, 2, 2 and b = 2, 3 concat gives 1, 2, 2, 2, 3, union 1, 2, 2, 3, intersection 2, 2
// and the symmetric difference 1, 3. Repeats within one input are kept. Except for concat, each
// node is looked up by a walk through the other list, so the time grows with the product of the
// lengths.
void TListBase::BuildSet(SetKind kind, const TListBase& a, const TListBase& b)
{
    TSectionLock lock(m_lock);
    // Built as a chain before this list is cleared, so a or b may be this list.
    TListBaseNode* first = nullptr;
    TListBaseNode** tail = &first;
    auto append = [&](const TListBaseNode& node) {
        *tail = CloneNode(node);
        (*tail)->m_next = nullptr;
        tail = &(*tail)->m_next;
    };
    for (TListBaseNode* node = a.m_head; node; node = node->m_next) {
        // Concat and union keep all of a; intersection keeps what b also
        // holds, the symmetric difference what b lacks.
        if (kind == SetKind::kConcat || kind == SetKind::kUnion
            || (kind == SetKind::kIntersection) == Contains(b.m_head, *node))
            append(*node);
    }
    // An intersection needs nothing from b, as the common nodes were already cloned from a.
    if (kind != SetKind::kIntersection) {
        for (TListBaseNode* node = b.m_head; node; node = node->m_next)
            if (kind == SetKind::kConcat || !Contains(a.m_head, *node))
                append(*node);
    }
    Clear();
    m_head = first;
}

void TListBase::SetConcat(const TListBase& a, const TListBase& b)
{
    BuildSet(SetKind::kConcat, a, b);
}

void TListBase::SetIntersection(const TListBase& a, const TListBase& b)
{
    BuildSet(SetKind::kIntersection, a, b);
}

void TListBase::SetUnion(const TListBase& a, const TListBase& b)
{
    BuildSet(SetKind::kUnion, a, b);
}

void TListBase::SetSymmetricDifference(const TListBase& a, const TListBase& b)
{
    BuildSet(SetKind::kSymmetricDifference, a, b);
}

void TListBase::Reverse()
{
    TSectionLock lock(m_lock);
    TListBaseNode* reversed = nullptr;
    TListBaseNode* node = m_head;
    while (node) {
        TListBaseNode* next = node->m_next;
        node->m_next = reversed;
        reversed = node;
        node = next;
    }
    // This empties m_head too, so the new head can be set only afterwards.
    ResetFields();
    m_head = reversed;
}

void TListBase::RemoveDuplicates()
{
    TSectionLock lock(m_lock);
    m_resume = nullptr;
    m_current = nullptr;
    m_prev = nullptr;
    // Sorted, equal nodes stand together, the first of them in front (the
    // sort keeps the list order among equals), and every later one of a run
    // goes: a sort rather than comparing each node with all before it.
    std::vector<TListBaseNode*> nodes;
    for (TListBaseNode* node = m_head; node; node = node->m_next)
        nodes.push_back(node);
    std::vector<size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Compare has to order the nodes consistently, since std::stable_sort needs a strict weak
    // ordering.
    std::stable_sort(order.begin(), order.end(),
                     [&nodes](size_t a, size_t b) { return nodes[a]->Compare(*nodes[b]) < 0; });
    std::vector<bool> repeated(nodes.size(), false);
    // For 3, 1, 3, 1 the sorted positions are 1, 3, 0, 2. Positions 3 and 2 are marked as repeats
    // of 1 and 0, and the list becomes 3, 1.
    for (size_t first = 0, i = 1; i < order.size(); ++i) {
        if (nodes[order[first]]->Compare(*nodes[order[i]]) == 0)
            repeated[order[i]] = true;
        else
            first = i;
    }
    TListBaseNode* lastKept = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The nodes between lastKept and this one are already removed, so lastKept is the direct
        // predecessor that Unlink needs.
        if (repeated[i])
            RemoveNode(nodes[i], lastKept);
        else
            lastKept = nodes[i];
    }
}

// Runs with the section held and the node already linked.
void TListBase::OnAdd(TListBaseNode*)
{
}

// The node is already unlinked but still alive here; it is deleted afterwards unless TakeFirst
// hands it out.
void TListBase::OnRemove(TListBaseNode*)
{
}

void TListBase::OnUpdate(TListBaseNode*)
{
}
