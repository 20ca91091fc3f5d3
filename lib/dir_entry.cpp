#include "lib/dir_entry.h"

#include <new>

namespace {

// Allocation hook of TDirEntry: a new record with the current directory as
// path, an empty name, the time now, size and attributes 0.
TShareBlock* AllocDirEntryData(TShareObject*, int32_t)
{
    return new TDirEntryData();
}

constexpr int32_t kRecordBytes = static_cast<int32_t>(sizeof(TDirEntryData) - sizeof(TShareBlock));

const TDirListNode* AsDirNode(const TListBaseNode& node)
{
    return dynamic_cast<const TDirListNode*>(&node);
}

// What an entry without a record reports; never destroyed, so that entries
// destroyed at exit may still use it.
struct EmptyValues {
    TPathName path{""};
    TString name{""};
    TDateTime time{0u, 0u};
};

const EmptyValues& Empty()
{
    static const EmptyValues* empty = new EmptyValues();
    return *empty;
}

} // namespace

TDirEntry::TDirEntry()
    : m_record(nullptr)
{
    m_allocHook = AllocDirEntryData;
}

TDirEntryData::TDirEntryData() : m_directory(""), m_path(std::in_place) {}

TDirEntryData::TDirEntryData(const TPathName& directory, const TString& name, const TDateTime& time, int32_t size,
                             int32_t attributes)
    : m_name(name), m_size(size), m_attributes(attributes), m_time(time), m_directory(directory)
{
}

const TPathName& TDirEntryData::GetPath()
{
    std::call_once(m_joined, [this] {
        if (!m_path)
            m_path.emplace(m_directory.Join(m_name));
    });
    return *m_path;
}

TDirEntry::TDirEntry(const TPathName& directory, const TString& name, const TDateTime& time, int32_t size,
                     int32_t attributes)
    : TDirEntry()
{
    AdoptBlock(new TDirEntryData(directory, name, time, size, attributes), kRecordBytes);
    m_record = static_cast<TDirEntryData*>(Block());
}

TDirEntry::TDirEntry(const TDirEntry& other)
    : TShareObject(other), m_record(other.m_record)
{
    m_allocHook = AllocDirEntryData;
}

// The record is released here, while FreeBlock still is this class's.
TDirEntry::~TDirEntry()
{
    Release();
}

TDirEntry& TDirEntry::operator=(const TDirEntry& other)
{
    Assign(other);
    m_record = other.m_record;
    return *this;
}

void TDirEntry::FreeBlock(TShareBlock* block)
{
    delete static_cast<TDirEntryData*>(block);
}

int TDirEntry::CompareName(const TDirEntry& other) const
{
    return GetName().Compare(other.GetName());
}

const TPathName& TDirEntry::GetPath() const
{
    return m_record ? m_record->GetPath() : Empty().path;
}

const TString& TDirEntry::GetName() const
{
    return m_record ? m_record->m_name : Empty().name;
}

int32_t TDirEntry::GetSize() const
{
    return m_record ? m_record->m_size : 0;
}

int32_t TDirEntry::GetAttributes() const
{
    return m_record ? m_record->m_attributes : 0;
}

const TDateTime& TDirEntry::GetTime() const
{
    return m_record ? m_record->m_time : Empty().time;
}

const TDirEntry& EmptyDirEntry()
{
    static const TDirEntry* empty = new TDirEntry();
    return *empty;
}

TDirListNode::TDirListNode()
    : m_entry(nullptr)
{
}

TDirListNode::TDirListNode(const TDirEntry& entry)
    : m_entry(new TDirEntry(entry))
{
    m_payload = m_entry;
    m_hasData = 1;
}

TDirListNode::TDirListNode(const TDirListNode& other)
    : TListBaseNode(), m_entry(other.m_entry ? new TDirEntry(*other.m_entry) : nullptr)
{
    m_payload = m_entry;
    m_hasData = 1;
}

// The base deletes the entry, which is also its payload.
TDirListNode::~TDirListNode() = default;

int TDirListNode::Compare(const TListBaseNode& other) const
{
    const TDirListNode* node = AsDirNode(other);
    if (node)
        return CompareNode(*node);
    return m_entry ? 1 : 0;
}

void TDirListNode::Assign(const TListBaseNode& other)
{
    const TDirListNode* node = AsDirNode(other);
    if (node)
        AssignNode(*node);
}

int TDirListNode::CompareNode(const TDirListNode& other) const
{
    if (!m_entry || !other.m_entry)
        return m_entry ? 1 : (other.m_entry ? -1 : 0);
    return m_entry->CompareName(*other.m_entry);
}

void TDirListNode::AssignNode(const TDirListNode& other)
{
    if (&other == this)
        return;
    // A held entry takes the other's record, or none when the other holds no
    // entry; an empty node gets a new entry only when the other holds one.
    if (m_entry) {
        *m_entry = other.m_entry ? *other.m_entry : EmptyDirEntry();
    } else if (other.m_entry) {
        m_entry = new TDirEntry(*other.m_entry);
        m_payload = m_entry;
    }
    m_hasData = other.m_hasData;
}

void TDirListNode::SetEntry(const TDirEntry& entry)
{
    if (m_entry) {
        *m_entry = entry;
    } else {
        m_entry = new TDirEntry(entry);
        m_payload = m_entry;
    }
    m_hasData = 1;
}

TDirListNode& TDirListNode::operator=(const TDirListNode& other)
{
    AssignNode(other);
    return *this;
}
