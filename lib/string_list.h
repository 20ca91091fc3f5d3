#pragma once
#include <cstdint>

#include "lib/list_base.h"
#include "lib/string.h"

// A list node holding one TString (shared with the string it was given).
class TStringListNode : public TListBaseNode {
public:
    TStringListNode();
    explicit TStringListNode(const TString& string);
    TStringListNode(const TStringListNode& other);
    ~TStringListNode() override;

    int Compare(const TListBaseNode& other) const override;
    void Assign(const TListBaseNode& other) override;
    virtual int CompareNode(const TStringListNode& other) const;
    virtual void AssignNode(const TStringListNode& other);

    // The held string, null when none.
    TString* GetString() const { return m_string; }
    void SetString(const TString& string);

    TStringListNode& operator=(const TStringListNode& other);
    bool operator==(const TStringListNode& other) const { return CompareNode(other) == 0; }
    bool operator!=(const TStringListNode& other) const { return CompareNode(other) != 0; }
    bool operator>(const TStringListNode& other) const { return CompareNode(other) > 0; }
    bool operator<(const TStringListNode& other) const { return CompareNode(other) < 0; }
    bool operator>=(const TStringListNode& other) const { return CompareNode(other) >= 0; }
    bool operator<=(const TStringListNode& other) const { return CompareNode(other) <= 0; }

private:
    TString* m_string;
};

// A list of TString values with set operations.
class TStringList : public TListBase {
public:
    TStringList();
    TStringList(const TStringList& other);
    ~TStringList() override;

    TListBaseNode* CloneNode(const TListBaseNode& node) const override;
    virtual TListBaseNode* CreateNode(const TListBaseNode& node) const;

    using TListBase::AddFirst;
    using TListBase::AddLast;
    using TListBase::Find;
    using TListBase::InsertAt;
    using TListBase::UpdateAt;
    void AddFirst(const TString& string);
    void AddLast(const TString& string);
    void InsertAt(int32_t index, const TString& string);
    int UpdateAt(int32_t index, const TString& string);
    bool Find(const TString& string);

    // The string at index / of the current node, or EmptyListString(). The
    // reference lives as long as the node; copy it to keep the text.
    const TString& Get(int32_t index) const;
    const TString& GetCurrent() const;

    TStringList& operator=(const TStringList& other);
    bool operator==(const TStringList& other) const { return Compare(other) == 0; }
    bool operator!=(const TStringList& other) const { return Compare(other) != 0; }
    bool operator>(const TStringList& other) const { return Compare(other) > 0; }
    bool operator<(const TStringList& other) const { return Compare(other) < 0; }
    bool operator>=(const TStringList& other) const { return Compare(other) >= 0; }
    bool operator<=(const TStringList& other) const { return Compare(other) <= 0; }

    TStringList& operator+=(const TStringList& other);
    TStringList& operator&=(const TStringList& other);
    TStringList& operator|=(const TStringList& other);
    TStringList& operator^=(const TStringList& other);
    TStringList operator+(const TStringList& other) const;
    TStringList operator&(const TStringList& other) const;
    TStringList operator|(const TStringList& other) const;
    TStringList operator^(const TStringList& other) const;
};

// The static empty string returned where a list has no string to give.
const TString& EmptyListString();
