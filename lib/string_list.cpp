/*
 * Stores strings in the nodes of a TListBase and adds typed access to them. A TStringListNode
 * holds one heap TString that doubles as the base's payload, so both pointers must be set
 * together; it shares its text block with the string it was copied from. TStringList wraps strings
 * in nodes before calling the base for list and set work, and StringOf turns a node back into a
 * string reference, falling back on one static empty string.
 */
#include "lib/string_list.h"

namespace {

const TStringListNode* AsStringNode(const TListBaseNode& node)
{
    return dynamic_cast<const TStringListNode*>(&node);
}

} // namespace

const TString& EmptyListString()
{
    // Never destroyed, so that lists destroyed at exit may still return it.
    static const TString* empty = new TString();
    return *empty;
}

TStringListNode::TStringListNode()
    : m_string(nullptr)
{
}

TStringListNode::TStringListNode(const TString& string)
    : m_string(new TString(string))
{
    m_payload = m_string;
    m_hasData = 1;
}

TStringListNode::TStringListNode(const TStringListNode& other)
    : TListBaseNode(), m_string(other.m_string ? new TString(*other.m_string) : nullptr)
{
    m_payload = m_string;
    m_hasData = 1;
}

// The base deletes the string, which is also its payload.
TStringListNode::~TStringListNode() = default;

int TStringListNode::Compare(const TListBaseNode& other) const
{
    // A node of another class sorts below a node with a string and equal to one without.
    const TStringListNode* node = AsStringNode(other);
    if (node)
        return CompareNode(*node);
    return m_string ? 1 : 0;
}

void TStringListNode::Assign(const TListBaseNode& other)
{
    const TStringListNode* node = AsStringNode(other);
    if (node)
        AssignNode(*node);
}

int TStringListNode::CompareNode(const TStringListNode& other) const
{
    // A node without a string sorts first, the reverse of TString, where a missing block sorts
    // last.
    if (!m_string || !other.m_string)
        return m_string ? 1 : (other.m_string ? -1 : 0);
    return m_string->Compare(*other.m_string);
}

void TStringListNode::AssignNode(const TStringListNode& other)
{
    if (&other == this)
        return;
    // An existing TString is kept and only its text changes, so a pointer from GetString stays
    // valid across the assignment.
    if (m_string) {
        if (other.m_string)
            *m_string = *other.m_string;
        else
            m_string->Clear();
    } else if (other.m_string) {
        m_string = new TString(*other.m_string);
        // The base deletes the string through the payload, so one made late must be entered there
        // too.
        m_payload = m_string;
    }
    m_hasData = other.m_hasData;
}

void TStringListNode::SetString(const TString& string)
{
    if (m_string) {
        *m_string = string;
    } else {
        m_string = new TString(string);
        m_payload = m_string;
    }
    m_hasData = 1;
}

TStringListNode& TStringListNode::operator=(const TStringListNode& other)
{
    AssignNode(other);
    return *this;
}

TStringList::TStringList() = default;

TStringList::TStringList(const TStringList& other)
    : TListBase(other)
{
}

TStringList::~TStringList() = default;

TListBaseNode* TStringList::CloneNode(const TListBaseNode& node) const
{
    // Forwards to the other virtual, so a derived list changes both by overriding CreateNode
    // alone.
    return CreateNode(node);
}

TListBaseNode* TStringList::CreateNode(const TListBaseNode& node) const
{
    const TStringListNode* stringNode = AsStringNode(node);
    // A node of another class yields an empty string node rather than null.
    return stringNode ? new TStringListNode(*stringNode) : new TStringListNode();
}

void TStringList::AddFirst(const TString& string)
{
    TListBase::AddFirst(new TStringListNode(string));
}

void TStringList::AddLast(const TString& string)
{
    TListBase::AddLast(new TStringListNode(string));
}

void TStringList::InsertAt(int32_t index, const TString& string)
{
    TListBase::InsertAt(index, new TStringListNode(string));
}

int TStringList::UpdateAt(int32_t index, const TString& string)
{
    // This node lives only for the call, unlike the heap nodes that the adding methods pass on. It
    // shares the caller's text block, so no text is copied.
    const TStringListNode value(string);
    return TListBase::UpdateAt(index, value);
}

bool TStringList::Find(const TString& string)
{
    const TStringListNode key(string);
    return TListBase::Find(key);
}

namespace {

const TString& StringOf(const TListBaseNode* node)
{
    const TStringListNode* stringNode = node ? AsStringNode(*node) : nullptr;
    // A null node, a node of another class and a node without a string all read as the empty
    // string. The pointer is tested besides the flag, as a copy of an empty node has the flag set.
    if (!stringNode || !stringNode->HasData() || !stringNode->GetString())
        return EmptyListString();
    return *stringNode->GetString();
}

} // namespace

const TString& TStringList::Get(int32_t index) const
{
    return StringOf(GetNode(index));
}

const TString& TStringList::GetCurrent() const
{
    return StringOf(GetCurrentNode());
}

TStringList& TStringList::operator=(const TStringList& other)
{
    Assign(other);
    return *this;
}

// The set operations build their result before this list is cleared, so the
// other list may be this one.
TStringList& TStringList::operator+=(const TStringList& other)
{
    SetConcat(*this, other);
    return *this;
}

TStringList& TStringList::operator&=(const TStringList& other)
{
    SetIntersection(*this, other);
    return *this;
}

TStringList& TStringList::operator|=(const TStringList& other)
{
    SetUnion(*this, other);
    return *this;
}

TStringList& TStringList::operator^=(const TStringList& other)
{
    SetSymmetricDifference(*this, other);
    return *this;
}

TStringList TStringList::operator+(const TStringList& other) const
{
    // The result is built in a local list, so both operands stay as they are.
    TStringList result;
    result.SetConcat(*this, other);
    return result;
}

TStringList TStringList::operator&(const TStringList& other) const
{
    TStringList result;
    result.SetIntersection(*this, other);
    return result;
}

TStringList TStringList::operator|(const TStringList& other) const
{
    TStringList result;
    result.SetUnion(*this, other);
    return result;
}

TStringList TStringList::operator^(const TStringList& other) const
{
    TStringList result;
    result.SetSymmetricDifference(*this, other);
    return result;
}
