#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

#include "lib/date_time.h"
#include "lib/list_base.h"
#include "lib/path_name.h"
#include "lib/share_object.h"
#include "lib/string.h"

// One directory entry's record; the record itself is the shared block of the
// TDirEntry handles on it.
struct TDirEntryData : TShareBlock {
    // The current directory as path, an empty name, the time now.
    TDirEntryData();
    // A listed entry: its path is the directory joined with the name, made
    // when it is first asked for (a listing that only shows names never
    // makes it).
    TDirEntryData(const TPathName& directory, const TString& name, const TDateTime& time, int32_t size,
                  int32_t attributes);

    // Directory joined with the name.
    const TPathName& GetPath();

    TString m_name;
    int32_t m_size = 0;
    int32_t m_attributes = 0;
    TDateTime m_time;

private:
    TPathName m_directory;
    std::optional<TPathName> m_path;
    std::once_flag m_joined;
};

// A shared handle on a TDirEntryData record.
class TDirEntry : public TShareObject {
public:
    // No record.
    TDirEntry();
    // An entry of `directory` (its path made when first asked for).
    TDirEntry(const TPathName& directory, const TString& name, const TDateTime& time, int32_t size,
              int32_t attributes);
    TDirEntry(const TDirEntry& other);
    ~TDirEntry() override;
    TDirEntry& operator=(const TDirEntry& other);

    virtual int CompareName(const TDirEntry& other) const;

    // The record, null without one. Without a record the getters give an
    // empty path and name, 0 and a zero time.
    TDirEntryData* GetData() const { return m_record; }
    const TPathName& GetPath() const;
    const TString& GetName() const;
    int32_t GetSize() const;
    int32_t GetAttributes() const;
    const TDateTime& GetTime() const;

protected:
    void FreeBlock(TShareBlock* block) override;

private:
    TDirEntryData* m_record;
};

// The entry without a record that lists give where they have none.
const TDirEntry& EmptyDirEntry();

// A list node holding one TDirEntry (sharing the record it was given).
class TDirListNode : public TListBaseNode {
public:
    TDirListNode();
    explicit TDirListNode(const TDirEntry& entry);
    TDirListNode(const TDirListNode& other);
    ~TDirListNode() override;

    int Compare(const TListBaseNode& other) const override;
    void Assign(const TListBaseNode& other) override;
    virtual int CompareNode(const TDirListNode& other) const;
    virtual void AssignNode(const TDirListNode& other);

    // The held entry, null when none.
    TDirEntry* GetEntry() const { return m_entry; }
    void SetEntry(const TDirEntry& entry);

    TDirListNode& operator=(const TDirListNode& other);
    bool operator==(const TDirListNode& other) const { return CompareNode(other) == 0; }
    bool operator!=(const TDirListNode& other) const { return CompareNode(other) != 0; }
    bool operator>(const TDirListNode& other) const { return CompareNode(other) > 0; }
    bool operator<(const TDirListNode& other) const { return CompareNode(other) < 0; }
    bool operator>=(const TDirListNode& other) const { return CompareNode(other) >= 0; }
    bool operator<=(const TDirListNode& other) const { return CompareNode(other) <= 0; }

private:
    TDirEntry* m_entry;
};
