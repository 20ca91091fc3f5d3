/*
 * Fills a list with the entries of one directory and orders or combines such lists. A path is
 * split into a directory and a pattern, the kernel's entries are walked by index, and those that
 * pass both attribute masks and the pattern go in at the head. Masks therefore have to be set
 * before the read they should affect. Sort keys are collected first and take effect when Sort
 * runs; the comparison finds them in a global array, so sorts of different lists take turns.
 */
#include "lib/dir_list.h"

#include "kernel/directories.h"
#include "lib/file_attributes.h"
#include "lib/section.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDefaultExcluded = kAttrHidden | kAttrSystem;
constexpr int32_t kMaxKeys = 4;
constexpr uint32_t kNameBufferSize = 512;

const TDirListNode* AsDirNode(const TListBaseNode& node)
{
    return dynamic_cast<const TDirListNode*>(&node);
}

// The global sort state: the comparison of the run-time's quick sort reads
// the keys of the list being sorted from here, under the "DirSort" section.
TSection& DirSortSection()
{
    static TSection* section = new TSection("DirSort");
    return *section;
}

// Up to four keys and a closing zero, the same size as m_keys, so Sort can copy the whole array.
// Used only while DirSortSection is held.
uint8_t DirSortKeys[5];

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCopy(const char* text)
{
    std::string result(text ? text : "");
    for (char& c : result)
        c = UpperAscii(c);
    return result;
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// A name without '.' sorts before one with; otherwise the texts from the
// first '.' on compare byte-wise.
int CompareExtensions(const TString& a, const TString& b)
{
    const char* extA = std::strchr(a.GetData(), '.');
    const char* extB = std::strchr(b.GetData(), '.');
    if (!extA || !extB)
        return extA ? 1 : (extB ? -1 : 0);
    return Sign(std::strcmp(extA, extB));
}

// The low four bits choose the field and bit 0x10 is left to the caller: 0x14 & 0x0F is 0x04, so a
// reversed name key compares names in the ordinary direction here.
int CompareByKey(uint8_t key, const TDirEntry& a, const TDirEntry& b)
{
    switch (key & 0x0F) {
    case 0x01:
        return Order(a.GetSize(), b.GetSize());
    case 0x02:
        return Order(a.GetTime().ToDouble(), b.GetTime().ToDouble());
    case 0x04:
        return Sign(a.GetName().Compare(b.GetName()));
    case 0x08:
        return CompareExtensions(a.GetName(), b.GetName());
    default:
        return 0;
    }
}

int CompareDirEntries(const void* left, const void* right)
{
    const TDirListNode* nodeA = *static_cast<TDirListNode* const*>(left);
    const TDirListNode* nodeB = *static_cast<TDirListNode* const*>(right);
    const TDirEntry& a = nodeA->GetEntry() ? *nodeA->GetEntry() : EmptyDirEntry();
    const TDirEntry& b = nodeB->GetEntry() ? *nodeB->GetEntry() : EmptyDirEntry();
    for (uint8_t key : DirSortKeys) {
        if (key == 0)
            return 0;
        int result = CompareByKey(key, a, b);
        // With key 0x11, sizes 10 and 20 compare as -1 and are returned as 1, which puts the
        // larger first.
        if (result != 0)
            return key & 0x10 ? -result : result;
    }
    return 0;
}

const TDirEntry& EntryOf(const TListBaseNode* node)
{
    const TDirListNode* dirNode = node ? AsDirNode(*node) : nullptr;
    if (!dirNode || !dirNode->HasData() || !dirNode->GetEntry())
        return EmptyDirEntry();
    return *dirNode->GetEntry();
}

using SetOperation = void (TListBase::*)(const TListBase&, const TListBase&);

// The combination of a and b in a fresh list (empty path, default masks).
TDirList Combine(SetOperation operation, const TDirList& a, const TDirList& b)
{
    TDirList fresh;
    (fresh.*operation)(a, b);
    return fresh;
}

} // namespace

TDirList::TDirList()
    : m_path(""), m_entryDirectory(""), m_excluded(kDefaultExcluded), m_required(0), m_keys{}, m_keyCount(0)
{
}

TDirList::TDirList(const char* path)
    : TDirList()
{
    // The delegated constructor has already set the default masks, so hidden and system entries
    // are left out of this read. To list them, start from an empty TDirList, change the masks and
    // then call SetPath.
    m_path.Set(path);
    Read();
}

TDirList::TDirList(const TString& path)
    : TDirList(path.GetData())
{
}

TDirList::TDirList(const TPathName& path)
    : TDirList(path.GetData())
{
}

// Sort keys, directory and pattern are not taken over: the copy needs its own keys before Sort
// does anything and its own Read before AddEntry has a directory to join.
TDirList::TDirList(const TDirList& other)
    : TListBase(other), m_path(other.m_path), m_entryDirectory(""), m_excluded(other.m_excluded), m_required(other.m_required),
      m_keys{}, m_keyCount(0)
{
}

TDirList::~TDirList() = default;

void TDirList::SetPath(const char* path)
{
    m_path = TString(path ? path : "");
    Read();
}

void TDirList::SetPath(const TString& path)
{
    m_path = path;
    Read();
}

void TDirList::SetPath(const TPathName& path)
{
    m_path = path;
    Read();
}

void TDirList::Read()
{
    if (m_path.IsDirectory()) {
        m_directory = m_path;
        m_pattern = "*.*";
    } else {
        m_directory = m_path.GetDirectory();
        if (m_directory.GetLength() == 0)
            m_directory = ".";
        m_pattern = m_path.GetFileName();
        if (m_pattern.GetLength() == 0)
            m_pattern = "*";
    }
    m_entryDirectory = TPathName(m_directory);
    uint16_t handle = 0;
    // On failure the entries stay as they were, but m_directory and m_pattern already describe the
    // new path.
    if (!OpenDirectory(m_directory.GetData(), handle))
        return;
    char name[kNameBufferSize];
    uint32_t size = 0;
    uint16_t attributes = 0;
    uint64_t time = 0;
    for (uint32_t index = 0; GetDirEntry(handle, index, name, sizeof name, size, attributes, time); ++index) {
        if (MatchAttributes(attributes) && MatchPattern(name))
            AddEntry(name, static_cast<uint32_t>(time >> 32), static_cast<uint32_t>(time), static_cast<int32_t>(size),
                     attributes);
    }
    CloseDirectory(handle);
}

void TDirList::ResetAttributeMasks()
{
    m_excluded = kDefaultExcluded;
    m_required = 0;
}

void TDirList::SetExcludedAttributes(int32_t mask)
{
    m_excluded = mask;
}

void TDirList::SetRequiredAttributes(int32_t mask)
{
    m_required = mask;
}

int TDirList::MatchAttributes(int32_t attributes) const
{
    // One excluded bit is enough to reject, while every required bit must be present. With the
    // default masks 0x22 fails, as 0x22 & 0x06 is 0x02, and a directory (0x10) passes.
    return (attributes & m_excluded) == 0 && (attributes & m_required) == m_required ? 1 : 0;
}

int TDirList::MatchPattern(const char* text) const
{
    const char* wanted = m_pattern.GetData();
    // Handled before the walk because there *.* would demand a dot and miss a name like README.
    if (wanted[0] == 0 || std::strcmp(wanted, "*.*") == 0)
        return 1;
    if (std::strcmp(wanted, "*.") == 0)
        return text && std::strchr(text, '.') ? 0 : 1;
    const std::string name = UpperCopy(text);
    const std::string pattern = UpperCopy(wanted);
    size_t p = 0;
    size_t n = 0;
    bool saved = false;
    size_t savedP = 0;
    size_t savedN = 0;
    // Each restore moves to a later saved name position, so the walk ends.
    for (;;) {
        bool mismatch = false;
        if (p < pattern.size() && n < name.size()) {
            char c = pattern[p];
            if (c == '?') {
                ++p;
                ++n;
            } else if (c == '*') {
                // A star swallows characters until the one after it turns up, then notes where to
                // resume in case that was too early. For *.TXT and A.B.TXT the first dot is tried,
                // B differs from T, and the walk returns to the star with n = 2, so the second dot
                // matches.
                if (p + 1 < pattern.size() && pattern[p + 1] == name[n]) {
                    saved = true;
                    savedP = p;
                    savedN = n + 1;
                    p += 2;
                }
                ++n;
            } else if (c == name[n]) {
                ++p;
                ++n;
            } else {
                mismatch = true;
            }
        } else {
            if (p == pattern.size() && n == name.size())
                return 1;
            if (p + 1 == pattern.size() && pattern[p] == '*')
                return 1;
            mismatch = true;
        }
        if (mismatch) {
            if (!saved)
                return 0;
            p = savedP;
            n = savedN;
            saved = false;
        }
    }
}

void TDirList::AddEntry(const char* name, uint32_t timeHigh, uint32_t timeLow, int32_t size, int32_t attributes)
{
    TDirEntry entry(m_entryDirectory, TString(name ? name : ""), TDateTime(timeHigh, timeLow), size, attributes);
    TListBase::AddFirst(new TDirListNode(entry));
}

void TDirList::ClearSortKeys()
{
    std::memset(m_keys, 0, sizeof m_keys);
    m_keyCount = 0;
}

void TDirList::AddSortKey(uint8_t key)
{
    // A fifth key is dropped without notice, which keeps m_keys[4] zero as the end mark.
    if (m_keyCount >= kMaxKeys)
        return;
    m_keys[m_keyCount++] = key;
}

// The order of these calls is the priority: SortByExtension followed by SortByName orders by name
// within equal extensions.
void TDirList::SortBySize() { AddSortKey(0x01); }
void TDirList::SortByTime() { AddSortKey(0x02); }
void TDirList::SortByName() { AddSortKey(0x04); }
void TDirList::SortByExtension() { AddSortKey(0x08); }
void TDirList::SortBySizeReversed() { AddSortKey(0x11); }
void TDirList::SortByTimeReversed() { AddSortKey(0x12); }
void TDirList::SortByNameReversed() { AddSortKey(0x14); }
void TDirList::SortByExtensionReversed() { AddSortKey(0x18); }

void TDirList::Sort()
{
    TSectionLock lock(Lock());
    if (IsEmpty() || m_keyCount == 0)
        return;
    // DirSortKeys is shared by all lists, so this stays held until the sort is done; it is taken
    // after the list's own lock.
    TSectionLock sortLock(DirSortSection());
    std::vector<TListBaseNode*> nodes;
    // Clones are gathered before Clear, so the array does not point at nodes that leave the list.
    for (TListBaseNode* node = GetHead(); node; node = node->GetNext())
        nodes.push_back(CreateNode(*node));
    Clear();
    std::memcpy(DirSortKeys, m_keys, sizeof DirSortKeys);
    std::qsort(nodes.data(), nodes.size(), sizeof(TListBaseNode*), CompareDirEntries);
    // AddFirst reverses what it is given, so the array is walked backwards: adding C, B, A leaves
    // the list as A, B, C.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        TListBase::AddFirst(*it);
}

const TDirEntry& TDirList::GetCurrent() const
{
    return EntryOf(GetCurrentNode());
}

const TDirEntry& TDirList::GetEntry(int32_t index) const
{
    return EntryOf(GetNode(index));
}

// Forwards to CreateNode, so a derived class that overrides CreateNode alone changes the node type
// for both cloning and Sort.
TListBaseNode* TDirList::CloneNode(const TListBaseNode& node) const
{
    return CreateNode(node);
}

TListBaseNode* TDirList::CreateNode(const TListBaseNode& node) const
{
    const TDirListNode* dirNode = AsDirNode(node);
    return dirNode ? new TDirListNode(*dirNode) : new TDirListNode();
}

TDirList& TDirList::operator=(const TDirList& other)
{
    if (&other == this)
        return *this;
    Assign(other);
    m_path = other.m_path;
    m_excluded = other.m_excluded;
    m_required = other.m_required;
    return *this;
}

TDirList& TDirList::operator+=(const TDirList& other)
{
    // The assignment also takes over the fresh list's empty path and default masks, so set the
    // path and masks again before another Read; the sort keys stay.
    return *this = Combine(&TListBase::SetConcat, *this, other);
}

TDirList& TDirList::operator&=(const TDirList& other)
{
    return *this = Combine(&TListBase::SetIntersection, *this, other);
}

TDirList& TDirList::operator|=(const TDirList& other)
{
    return *this = Combine(&TListBase::SetUnion, *this, other);
}

TDirList& TDirList::operator^=(const TDirList& other)
{
    return *this = Combine(&TListBase::SetSymmetricDifference, *this, other);
}

TDirList TDirList::operator+(const TDirList& other) const
{
    return Combine(&TListBase::SetConcat, *this, other);
}

TDirList TDirList::operator&(const TDirList& other) const
{
    return Combine(&TListBase::SetIntersection, *this, other);
}

TDirList TDirList::operator|(const TDirList& other) const
{
    return Combine(&TListBase::SetUnion, *this, other);
}

TDirList TDirList::operator^(const TDirList& other) const
{
    return Combine(&TListBase::SetSymmetricDifference, *this, other);
}
