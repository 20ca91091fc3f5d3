#pragma once
#include <cstdint>

#include "lib/dir_entry.h"
#include "lib/list_base.h"
#include "lib/path_name.h"
#include "lib/string.h"

// The entries of one directory that match a wildcard pattern and two
// attribute masks, sortable by up to four keys. Reads add to the entries
// already in the list.
class TDirList : public TListBase {
public:
    // Empty path, no keys, masks 6 (hidden, system) and 0; nothing read.
    TDirList();
    // The same with the path set ("." and a bare drive expand), then Read.
    TDirList(const char* path);
    TDirList(const TString& path);
    TDirList(const TPathName& path);
    // Clones of the nodes, the path and the masks.
    TDirList(const TDirList& other);
    ~TDirList() override;

    // The path takes the text unchanged, then Read.
    void SetPath(const char* path);
    void SetPath(const TString& path);
    void SetPath(const TPathName& path);
    void Read();

    void ResetAttributeMasks();
    void SetExcludedAttributes(int32_t mask);
    void SetRequiredAttributes(int32_t mask);
    int MatchAttributes(int32_t attributes) const;
    // Case-insensitive wildcard match of the name against the pattern.
    int MatchPattern(const char* name) const;

    // Adds an entry for the name in the directory read, at the head.
    void AddEntry(const char* name, uint32_t timeHigh, uint32_t timeLow, int32_t size, int32_t attributes);

    void ClearSortKeys();
    void SortBySize();
    void SortByTime();
    void SortByName();
    void SortByExtension();
    void SortBySizeReversed();
    void SortByTimeReversed();
    void SortByNameReversed();
    void SortByExtensionReversed();
    void Sort();

    const TDirEntry& GetCurrent() const;
    const TDirEntry& GetEntry(int32_t index) const;

    const TPathName& GetPath() const { return m_path; }
    const TString& GetDirectory() const { return m_directory; }
    const TString& GetPattern() const { return m_pattern; }

    TListBaseNode* CloneNode(const TListBaseNode& node) const override;
    virtual TListBaseNode* CreateNode(const TListBaseNode& node) const;

    TDirList& operator=(const TDirList& other);
    bool operator==(const TDirList& other) const { return Compare(other) == 0; }
    bool operator!=(const TDirList& other) const { return Compare(other) != 0; }
    bool operator>(const TDirList& other) const { return Compare(other) > 0; }
    bool operator<(const TDirList& other) const { return Compare(other) < 0; }
    bool operator>=(const TDirList& other) const { return Compare(other) >= 0; }
    bool operator<=(const TDirList& other) const { return Compare(other) <= 0; }

    TDirList& operator+=(const TDirList& other);
    TDirList& operator&=(const TDirList& other);
    TDirList& operator|=(const TDirList& other);
    TDirList& operator^=(const TDirList& other);
    TDirList operator+(const TDirList& other) const;
    TDirList operator&(const TDirList& other) const;
    TDirList operator|(const TDirList& other) const;
    TDirList operator^(const TDirList& other) const;

private:
    void AddSortKey(uint8_t key);

    TPathName m_path;
    TString m_directory;
    TPathName m_entryDirectory; // m_directory as the entries' paths begin ("." expanded once)
    TString m_pattern;
    int32_t m_excluded;
    int32_t m_required;
    uint8_t m_keys[5];
    int32_t m_keyCount;
};
